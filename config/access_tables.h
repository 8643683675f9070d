#pragma once

namespace config {

// The permission manifests reduced to the resolved command table, the denied table and the
// global scopes. Filled by the permission tables of the bridge.
struct AccessTables {};

}  // namespace config
