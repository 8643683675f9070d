// The page API's "webview" namespace: the web view the page is in.
(function () {
  const api = window.__CANOPY__;
  if (!api || !api.window) return;
  const invoke = (cmd, args) => api.core.invoke(cmd, args);
  const events = api.event;
  const {PhysicalSize, PhysicalPosition, onDragDrop} = api.window;

  class Webview {
    constructor(windowLabel, label) {
      this.windowLabel = windowLabel;
      this.label = label;
    }

    get window() {
      return new api.window.Window(this.windowLabel);
    }

    async position() {
      const p = await invoke('plugin:webview|webview_position', {label: this.label});
      return new PhysicalPosition(p.x, p.y);
    }

    async size() {
      const s = await invoke('plugin:webview|webview_size', {label: this.label});
      return new PhysicalSize(s.width, s.height);
    }

    toggleDevtools() {
      return invoke('plugin:webview|internal_toggle_devtools', {label: this.label});
    }

    listen(event, handler) {
      return events.listen(event, handler, {target: {kind: 'Webview', label: this.label}});
    }
    once(event, handler) {
      return events.once(event, handler, {target: {kind: 'Webview', label: this.label}});
    }
    emit(event, payload) { return events.emit(event, payload); }
    emitTo(target, event, payload) { return events.emitTo(target, event, payload); }
    onDragDropEvent(handler) { return onDragDrop((name, h) => this.listen(name, h), handler); }
  }

  const metadata = () => window.__CANOPY_INTERNALS__.metadata;

  api.webview = Object.freeze({
    Webview,
    getCurrentWebview: () => new Webview(metadata().currentWindow.label, metadata().currentWebview.label),
    getAllWebviews: async () =>
      (await invoke('plugin:webview|get_all_webviews')).map((w) => new Webview(w.windowLabel, w.label)),
  });
})();
