// The page-wide flag and the internal bridge object.
(function () {
  if (!Object.prototype.hasOwnProperty.call(window, 'isCanopy')) {
    Object.defineProperty(window, 'isCanopy', {value: true, writable: false, configurable: false});
  }
  if (!Object.prototype.hasOwnProperty.call(window, '__CANOPY_INTERNALS__')) {
    Object.defineProperty(window, '__CANOPY_INTERNALS__', {value: {plugins: {}}, writable: false, configurable: false});
  }
})();
