#pragma once
// The shell tests' pages (tests/shell/pages), embedded by the same tool as the application's.
#include "shell/asset_set.hpp"

namespace testing_support {
const shell::AssetTables& test_page_tables();
}
