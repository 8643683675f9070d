// The page API's "windowState" namespace; does nothing unless the page API object exists.
(function () {
  const api = window.__CANOPY__;
  if (!api || !api.core) return;
  const {invoke} = api.core;

  const StateFlags = Object.freeze({
    SIZE: 1,
    POSITION: 2,
    MAXIMIZED: 4,
    VISIBLE: 8,
    DECORATIONS: 16,
    FULLSCREEN: 32,
    ALL: 63,
  });

  function currentLabel() {
    const metadata = window.__CANOPY_INTERNALS__ && window.__CANOPY_INTERNALS__.metadata;
    return metadata && metadata.currentWindow ? metadata.currentWindow.label : undefined;
  }

  async function saveWindowState(flags = StateFlags.ALL) {
    await invoke('plugin:window-state|save_window_state', {flags});
  }

  async function restoreState(label, flags = StateFlags.ALL) {
    await invoke('plugin:window-state|restore_state', {label, flags});
  }

  async function restoreStateCurrent(flags = StateFlags.ALL) {
    await restoreState(currentLabel(), flags);
  }

  async function filename() {
    return invoke('plugin:window-state|filename');
  }

  api.windowState = Object.freeze({StateFlags, saveWindowState, restoreState, restoreStateCurrent, filename});
})();
