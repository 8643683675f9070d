// Elements marked with data-canopy-drag-region move the window on mouse-down and toggle
// maximisation on a double click. A value of "deep" extends the region to the element's children.
(function () {
  const attribute = 'data-canopy-drag-region';
  function inRegion(element) {
    if (!(element instanceof Element)) return false;
    const value = element.getAttribute(attribute);
    if (value !== null && value !== 'false') return true;
    const deep = element.closest('[' + attribute + '="deep"]');
    return deep !== null;
  }
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !inRegion(event.target)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const command = event.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    window.__CANOPY_INTERNALS__.invoke(command).catch((error) => console.error(error));
  });
})();
