#pragma once

namespace bench {

// Page-side helper of the bridge benchmarks: `await invokeKey(invoke)` is the invoke key that the
// page's own sender puts on its "ipc" requests (read from one call's request headers).
inline constexpr const char* invoke_key_script = R"js(
async function invokeKey(invoke) {
  let key = null;
  const originalFetch = window.fetch;
  window.fetch = function (resource, init) {
    if (String(resource).startsWith('ipc:')) key = init.headers['Canopy-Invoke-Key'];
    return originalFetch.call(this, resource, init);
  };
  await invoke('bench_noop');
  window.fetch = originalFetch;
  return key;
}
)js";

}  // namespace bench
