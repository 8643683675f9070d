// The page API's "app" namespace: the application's identity.
(function () {
  const api = window.__CANOPY__;
  if (!api) return;
  const invoke = (cmd) => api.core.invoke(cmd);

  api.app = Object.freeze({
    getName: () => invoke('plugin:app|name'),
    getVersion: () => invoke('plugin:app|version'),
    getIdentifier: () => invoke('plugin:app|identifier'),
    getCanopyVersion: () => invoke('plugin:app|canopy_version'),
    getBundleType: () => invoke('plugin:app|bundle_type'),
    supportsMultipleWindows: () => invoke('plugin:app|supports_multiple_windows'),
  });
})();
