/*
 * Gives a test its own folder: mkdtemp() makes a unique one, file() and write() work on names
 * inside it, and the destructor removes it.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "voxlet-files-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~TemporaryFolder()
    {
        // Taken so that a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    // Replaces the file's contents unless append is set; binary mode keeps the bytes as given. The
    // stream closes on return, so a reader started afterwards finds them all.
    void write(const std::string& name, const std::string& contents, bool append = false) const
    {
        std::ofstream out(file(name), append ? std::ios::app | std::ios::binary : std::ios::trunc | std::ios::binary);
        out << contents;
    }

private:
    std::string m_path;
};

} // namespace testsupport
