// The page API's "tray": further tray icons beside the program's own.
(function () {
  const api = window.__CANOPY__;
  if (!api || !api.core) return;
  const {invoke, Channel, Resource} = api.core;
  const imageRid = (image) => (api.image ? api.image.transformImage(image) : image);
  const menuArgument = (menu) => (menu ? [menu.rid, menu.kind] : null);

  class TrayIcon extends Resource {
    constructor(rid, id) {
      super(rid);
      this.id = id;
    }

    static async getById(id) {
      const rid = await invoke('plugin:tray|get_by_id', {id});
      return rid === null || rid === undefined ? null : new TrayIcon(rid, id);
    }

    static removeById(id) {
      return invoke('plugin:tray|remove_by_id', {id});
    }

    static async new(options = {}) {
      const handler = new Channel();
      if (typeof options.action === 'function') handler.onmessage = options.action;
      const native = Object.assign({}, options);
      delete native.action;
      if (native.menu !== undefined) native.menu = menuArgument(native.menu);
      if (native.icon !== undefined) native.icon = imageRid(native.icon);
      const [rid, id] = await invoke('plugin:tray|new', {options: native, handler});
      return new TrayIcon(rid, id);
    }

    setIcon(icon) {
      return invoke('plugin:tray|set_icon', {rid: this.rid, icon: imageRid(icon)});
    }

    setMenu(menu) {
      return invoke('plugin:tray|set_menu', {rid: this.rid, menu: menuArgument(menu)});
    }

    setTooltip(tooltip) {
      return invoke('plugin:tray|set_tooltip', {rid: this.rid, tooltip});
    }

    setTitle(title) {
      return invoke('plugin:tray|set_title', {rid: this.rid, title});
    }

    setVisible(visible) {
      return invoke('plugin:tray|set_visible', {rid: this.rid, visible});
    }

    setTempDirPath(path) {
      return invoke('plugin:tray|set_temp_dir_path', {rid: this.rid, path});
    }

    setIconAsTemplate(asTemplate) {
      return invoke('plugin:tray|set_icon_as_template', {rid: this.rid, asTemplate});
    }

    setIconWithAsTemplate(icon, asTemplate) {
      return invoke('plugin:tray|set_icon_with_as_template', {rid: this.rid, icon: imageRid(icon), asTemplate});
    }

    setShowMenuOnLeftClick(onLeft) {
      return invoke('plugin:tray|set_show_menu_on_left_click', {rid: this.rid, onLeft});
    }
  }

  api.tray = Object.freeze({TrayIcon});
})();
