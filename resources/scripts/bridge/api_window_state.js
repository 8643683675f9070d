// The page API's "windowState" namespace; does nothing unless the page API object exists.
(function () {
  const api = window.__CANOPY__;
  if (!api) return;
})();
