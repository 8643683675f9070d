// The page API's "dpi" and "window" namespaces: sizes and positions, and the window the page is in.
(function () {
  const api = window.__CANOPY__;
  if (!api) return;
  const invoke = (cmd, args) => api.core.invoke(cmd, args);
  const events = api.event;
  const E = events.CanopyEvent;

  class LogicalSize {
    constructor(width, height) {
      this.type = 'Logical';
      this.width = width;
      this.height = height;
    }
    toPhysical(scaleFactor) {
      return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor);
    }
  }

  class PhysicalSize {
    constructor(width, height) {
      this.type = 'Physical';
      this.width = width;
      this.height = height;
    }
    toLogical(scaleFactor) {
      return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
    }
  }

  class LogicalPosition {
    constructor(x, y) {
      this.type = 'Logical';
      this.x = x;
      this.y = y;
    }
    toPhysical(scaleFactor) {
      return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor);
    }
  }

  class PhysicalPosition {
    constructor(x, y) {
      this.type = 'Physical';
      this.x = x;
      this.y = y;
    }
    toLogical(scaleFactor) {
      return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
    }
  }

  if (!api.dpi) api.dpi = Object.freeze({LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition});

  const size = (s) => new PhysicalSize(s.width, s.height);
  const position = (p) => new PhysicalPosition(p.x, p.y);
  const monitor = (m) =>
    m === null
      ? null
      : {
          name: m.name,
          size: size(m.size),
          position: position(m.position),
          workArea: {position: position(m.workArea.position), size: size(m.workArea.size)},
          scaleFactor: m.scaleFactor,
        };

  // Subscribes one handler to the four drag-and-drop events of a window or web view.
  async function onDragDrop(listen, handler) {
    const kinds = [
      [E.DRAG_ENTER, 'enter'],
      [E.DRAG_OVER, 'over'],
      [E.DRAG_DROP, 'drop'],
      [E.DRAG_LEAVE, 'leave'],
    ];
    const stops = await Promise.all(
      kinds.map(([name, type]) =>
        listen(name, (event) => {
          const payload = {type};
          if (event.payload && event.payload.paths) payload.paths = event.payload.paths;
          if (event.payload && event.payload.position) payload.position = position(event.payload.position);
          handler({...event, payload});
        }),
      ),
    );
    return () => stops.forEach((stop) => stop());
  }

  class Window {
    constructor(label) {
      this.label = label;
    }

    #call(command, args = {}) {
      return invoke('plugin:window|' + command, {label: this.label, ...args});
    }

    // Actions.
    close() { return this.#call('close'); }
    hide() { return this.#call('hide'); }
    show() { return this.#call('show'); }
    minimize() { return this.#call('minimize'); }
    maximize() { return this.#call('maximize'); }
    unmaximize() { return this.#call('unmaximize'); }
    toggleMaximize() { return this.#call('toggle_maximize'); }
    setFocus() { return this.#call('set_focus'); }
    startDragging() { return this.#call('start_dragging'); }
    setTitle(title) { return this.#call('set_title', {value: title}); }

    // Queries.
    isFullscreen() { return this.#call('is_fullscreen'); }
    isMinimized() { return this.#call('is_minimized'); }
    isMaximized() { return this.#call('is_maximized'); }
    isFocused() { return this.#call('is_focused'); }
    isDecorated() { return this.#call('is_decorated'); }
    isResizable() { return this.#call('is_resizable'); }
    isMaximizable() { return this.#call('is_maximizable'); }
    isMinimizable() { return this.#call('is_minimizable'); }
    isClosable() { return this.#call('is_closable'); }
    isVisible() { return this.#call('is_visible'); }
    isEnabled() { return this.#call('is_enabled'); }
    isAlwaysOnTop() { return this.#call('is_always_on_top'); }
    title() { return this.#call('title'); }
    theme() { return this.#call('theme'); }
    scaleFactor() { return this.#call('scale_factor'); }
    async innerPosition() { return position(await this.#call('inner_position')); }
    async outerPosition() { return position(await this.#call('outer_position')); }
    async innerSize() { return size(await this.#call('inner_size')); }
    async outerSize() { return size(await this.#call('outer_size')); }
    async currentMonitor() { return monitor(await this.#call('current_monitor')); }

    // Events of this window.
    listen(event, handler) {
      return events.listen(event, handler, {target: {kind: 'Window', label: this.label}});
    }
    once(event, handler) {
      return events.once(event, handler, {target: {kind: 'Window', label: this.label}});
    }
    emit(event, payload) { return events.emit(event, payload); }
    emitTo(target, event, payload) { return events.emitTo(target, event, payload); }

    onResized(handler) {
      return this.listen(E.WINDOW_RESIZED, (e) => handler({...e, payload: size(e.payload)}));
    }
    onMoved(handler) {
      return this.listen(E.WINDOW_MOVED, (e) => handler({...e, payload: position(e.payload)}));
    }
    onCloseRequested(handler) { return this.listen(E.WINDOW_CLOSE_REQUESTED, handler); }
    async onFocusChanged(handler) {
      const stopFocus = await this.listen(E.WINDOW_FOCUS, (e) => handler({...e, payload: true}));
      const stopBlur = await this.listen(E.WINDOW_BLUR, (e) => handler({...e, payload: false}));
      return () => { stopFocus(); stopBlur(); };
    }
    onScaleChanged(handler) {
      return this.listen(E.WINDOW_SCALE_FACTOR_CHANGED, (e) =>
        handler({...e, payload: {scaleFactor: e.payload.scaleFactor, size: size(e.payload.size)}}));
    }
    onThemeChanged(handler) { return this.listen(E.WINDOW_THEME_CHANGED, handler); }
    onDragDropEvent(handler) { return onDragDrop((name, h) => this.listen(name, h), handler); }
  }

  const currentLabel = () => window.__CANOPY_INTERNALS__.metadata.currentWindow.label;

  api.window = Object.freeze({
    Window,
    getCurrentWindow: () => new Window(currentLabel()),
    getAllWindows: async () => (await invoke('plugin:window|get_all_windows')).map((label) => new Window(label)),
    currentMonitor: async () => monitor(await invoke('plugin:window|current_monitor')),
    primaryMonitor: async () => monitor(await invoke('plugin:window|primary_monitor')),
    availableMonitors: async () => (await invoke('plugin:window|available_monitors')).map(monitor),
    monitorFromPoint: async (x, y) => monitor(await invoke('plugin:window|monitor_from_point', {x, y})),
    cursorPosition: async () => position(await invoke('plugin:window|cursor_position')),
    LogicalSize,
    PhysicalSize,
    LogicalPosition,
    PhysicalPosition,
    onDragDrop,
  });
})();
