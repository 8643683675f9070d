// The page API's "deepLink" namespace; does nothing unless the page API object exists.
(function () {
  const api = window.__CANOPY__;
  if (!api || !api.core || !api.event) return;
  const {invoke} = api.core;

  async function onOpenUrl(handler) {
    return api.event.listen('deep-link://new-url', (event) => handler(event.payload), {target: {kind: 'Any'}});
  }

  api.deepLink = Object.freeze({
    getCurrent: () => invoke('plugin:deep-link|get_current'),
    onOpenUrl,
    register: (protocol) => invoke('plugin:deep-link|register', {protocol}),
    unregister: (protocol) => invoke('plugin:deep-link|unregister', {protocol}),
    isRegistered: (protocol) => invoke('plugin:deep-link|is_registered', {protocol}),
  });
})();
