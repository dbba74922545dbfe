/*
 * Gives a test a uniquely named folder under the system's temporary directory, with helpers to
 * build paths in it and to write and read files there.
 */
#pragma once

#include "platform/foundation/String.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A fresh folder for one test, removed with everything in it afterwards.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "fs-test-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so it needs a writable buffer, and it returns
        // that same buffer.
        m_path = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() { std::filesystem::remove_all(m_path); }

    pf::String path() const { return pf::String(m_path); }
    pf::String path(const std::string& relative) const { return pf::String(m_path + "/" + relative); }
    void write(const std::string& relative, const std::string& contents) const
    {
        // Parents are created first, so "a/b/c.txt" works in a fresh folder.
        std::filesystem::create_directories(std::filesystem::path(m_path + "/" + relative).parent_path());
        std::ofstream(m_path + "/" + relative, std::ios::binary) << contents;
    }
    std::string read(const std::string& relative) const
    {
        // A file that cannot be opened reads as an empty string.
        std::ifstream in(m_path + "/" + relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string m_path;
};
