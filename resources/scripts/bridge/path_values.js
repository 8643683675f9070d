// The path facility's page data: this platform's separator and list delimiter.
window.__CANOPY_INTERNALS__.plugins.path = Object.freeze({sep: '/', delimiter: ':'});
