/*
 * Points the platform's container root and home into a new temporary folder, and undoes that on
 * destruction, with the process's shared state reset at both ends.
 */
#include "tests/support/TemporaryContainer.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/Applications.h"
#include "platform/fs/StandardFolders.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace testsupport {

TemporaryContainer::TemporaryContainer()
{
    // mkdtemp() replaces the X's in place, so pattern holds the real path afterwards.
    auto pattern = (std::filesystem::temp_directory_path() / "voxlet-container-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_root = pf::String(pattern);
    resetProcessState();
    pf::Applications::setContainerRoot(m_root.appendingPathComponent("Containers"));
    pf::StandardFolders::setHome(m_root.appendingPathComponent("Home"));
}

TemporaryContainer::~TemporaryContainer()
{
    // Runs while the folder and both settings still stand, so that pending main-queue work
    // finishes against them.
    resetProcessState();
    pf::Applications::setContainerRoot(pf::String());
    pf::StandardFolders::setHome(pf::String());
    // With an error_code, a failed removal does not throw out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(m_root.utf8(), error);
}

void TemporaryContainer::resetProcessState()
{
    pf::testing::runMainUntilIdle();
    pf::testing::resetSharedInstances();
    pf::UserDefaults::resetAll();
}

} // namespace testsupport
