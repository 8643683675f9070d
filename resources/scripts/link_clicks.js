// Hands link clicks that are meant to open elsewhere to the opener, so that they open in the
// user's own applications. Defines no global names.
(function () {
  const externalProtocols = ['http:', 'https:', 'mailto:', 'tel:'];

  function attribute(value) {
    return typeof value === 'string' ? value : value && typeof value.baseVal === 'string' ? value.baseVal : '';
  }

  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find(
        (node) => node instanceof Node && typeof node.nodeName === 'string' && node.nodeName.toUpperCase() === 'A');
    if (!link) return;
    const href = attribute(link.href);
    if (!href) return;
    if (attribute(link.target) !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(href, document.baseURI);
    } catch (e) {
      return;
    }
    if (!externalProtocols.includes(url.protocol)) return;
    event.preventDefault();
    const internals = window.__CANOPY_INTERNALS__;
    if (!internals || typeof internals.invoke !== 'function') return;
    Promise.resolve(internals.invoke('plugin:opener|open_url', {url: url.href})).catch(() => {});
  });
})();
