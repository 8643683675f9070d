// The page API's "notification" namespace; does nothing unless the page API object exists.
(function () {
  const api = window.__CANOPY__;
  if (!api) return;
})();
