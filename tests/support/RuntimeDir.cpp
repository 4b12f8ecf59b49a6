/*
 * Creates a unique directory under the temporary directory, points XDG_RUNTIME_DIR at it for the
 * whole program, and removes it with its contents at teardown.
 */
#include "support/RuntimeDir.h"

#include <stdlib.h>

#include <string>

namespace wfdtest {

void PrivateRuntimeDir::SetUp() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "wfdrun-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    m_dir = tmpl;
    ::setenv("XDG_RUNTIME_DIR", tmpl.c_str(), 1);
}

void PrivateRuntimeDir::TearDown() {
    std::error_code ec;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
}

}  // namespace wfdtest
