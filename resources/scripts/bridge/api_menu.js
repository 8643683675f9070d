// The page API's "menu": native menus whose items report back to the page.
(function () {
  const api = window.__CANOPY__;
  if (!api || !api.core) return;
  const {invoke, Channel, Resource, SERIALIZE_TO_IPC_FN} = api.core;
  const imageRid = (image) => (api.image ? api.image.transformImage(image) : image);

  class MenuItemBase extends Resource {
    #id;
    #kind;

    constructor(rid, id, kind) {
      super(rid);
      this.#id = id;
      this.#kind = kind;
    }

    get id() {
      return this.#id;
    }

    get kind() {
      return this.#kind;
    }

    call(command, args = {}) {
      return invoke(`plugin:menu|${command}`, Object.assign({rid: this.rid, kind: this.kind}, args));
    }
  }

  // The options as the native side reads them; every item's action is kept under its id.
  function nativeOptions(options, actions) {
    const native = Object.assign({}, options || {});
    if (typeof native.action === 'function') {
      if (native.id === undefined || native.id === null) native.id = `action-${Math.random().toString(36).slice(2)}`;
      actions.set(String(native.id), native.action);
    }
    delete native.action;
    if (native.icon !== undefined) native.icon = imageRid(native.icon);
    if (native.item && typeof native.item === 'object' && native.item.About) {
      const about = Object.assign({}, native.item.About);
      if (about.icon !== undefined) about.icon = imageRid(about.icon);
      native.item = {About: about};
    }
    if (Array.isArray(native.items)) native.items = native.items.map((item) => itemArgument(item, actions));
    return native;
  }

  function itemArgument(item, actions) {
    if (item instanceof MenuItemBase) return [item.rid, item.kind];
    if (Array.isArray(item)) return item;
    return nativeOptions(item, actions);
  }

  async function make(kind, options) {
    const actions = new Map();
    const handler = new Channel();
    handler.onmessage = (id) => {
      const action = actions.get(String(id));
      if (action) action(id);
    };
    return invoke('plugin:menu|new', {kind, options: nativeOptions(options, actions), handler});
  }

  // Menu operations shared by menus and submenus.
  const container = {
    append(items) {
      return this.call('append', {items: [].concat(items).map((item) => itemArgument(item, new Map()))});
    },
    prepend(items) {
      return this.call('prepend', {items: [].concat(items).map((item) => itemArgument(item, new Map()))});
    },
    insert(items, position) {
      return this.call('insert', {items: [].concat(items).map((item) => itemArgument(item, new Map())), position});
    },
    remove(item) {
      return this.call('remove', {item: [item.rid, item.kind]});
    },
    async removeAt(position) {
      return itemFromTriple(await this.call('remove_at', {position}));
    },
    async items() {
      return (await this.call('items')).map(itemFromTriple);
    },
    async get(id) {
      return itemFromTriple(await this.call('get', {id}));
    },
  };
  const textual = {
    text() {
      return this.call('text');
    },
    setText(text) {
      return this.call('set_text', {text});
    },
    isEnabled() {
      return this.call('is_enabled');
    },
    setEnabled(enabled) {
      return this.call('set_enabled', {enabled});
    },
  };

  class MenuItem extends MenuItemBase {
    static async new(options) {
      const [rid, id] = await make('MenuItem', options);
      return new MenuItem(rid, id, 'MenuItem');
    }

    setAccelerator(accelerator) {
      return this.call('set_accelerator', {accelerator});
    }
  }
  Object.assign(MenuItem.prototype, textual);

  class CheckMenuItem extends MenuItem {
    static async new(options) {
      const [rid, id] = await make('Check', options);
      return new CheckMenuItem(rid, id, 'Check');
    }

    isChecked() {
      return this.call('is_checked');
    }

    setChecked(checked) {
      return this.call('set_checked', {checked});
    }
  }

  class IconMenuItem extends MenuItem {
    static async new(options) {
      const [rid, id] = await make('Icon', options);
      return new IconMenuItem(rid, id, 'Icon');
    }

    setIcon(icon) {
      return this.call('set_icon', {icon: imageRid(icon)});
    }
  }

  class PredefinedMenuItem extends MenuItemBase {
    static async new(options) {
      const [rid, id] = await make('Predefined', options);
      return new PredefinedMenuItem(rid, id, 'Predefined');
    }

    text() {
      return this.call('text');
    }

    setText(text) {
      return this.call('set_text', {text});
    }
  }

  class Submenu extends MenuItemBase {
    static async new(options) {
      const [rid, id] = await make('Submenu', options);
      return new Submenu(rid, id, 'Submenu');
    }

    setIcon(icon) {
      return this.call('set_icon', {icon: imageRid(icon)});
    }

    setAsWindowsMenuForNSApp() {
      return invoke('plugin:menu|set_as_windows_menu_for_nsapp', {rid: this.rid});
    }

    setAsHelpMenuForNSApp() {
      return invoke('plugin:menu|set_as_help_menu_for_nsapp', {rid: this.rid});
    }
  }
  Object.assign(Submenu.prototype, textual, container);

  function positionArgument(at) {
    if (at === undefined || at === null) return null;
    if (typeof at[SERIALIZE_TO_IPC_FN] === 'function') return at[SERIALIZE_TO_IPC_FN]();
    return at;
  }

  class Menu extends MenuItemBase {
    static async new(options) {
      const [rid, id] = await make('Menu', options);
      return new Menu(rid, id, 'Menu');
    }

    static async default() {
      const [rid, id] = await invoke('plugin:menu|create_default');
      return new Menu(rid, id, 'Menu');
    }

    popup(at, window) {
      const label = window && typeof window === 'object' ? window.label : window;
      return this.call('popup', {at: positionArgument(at), window: label === undefined ? null : label});
    }

    async setAsAppMenu() {
      const previous = await invoke('plugin:menu|set_as_app_menu', {rid: this.rid});
      return previous ? new Menu(previous[0], previous[1], 'Menu') : null;
    }

    async setAsWindowMenu(window) {
      const label = window && typeof window === 'object' ? window.label : window;
      const previous = await invoke('plugin:menu|set_as_window_menu', {rid: this.rid, window: label === undefined ? null : label});
      return previous ? new Menu(previous[0], previous[1], 'Menu') : null;
    }
  }
  Object.assign(Menu.prototype, container);

  const classes = {MenuItem, Check: CheckMenuItem, Icon: IconMenuItem, Predefined: PredefinedMenuItem, Submenu, Menu};
  function itemFromTriple(triple) {
    if (!triple) return null;
    const [rid, id, kind] = triple;
    return new classes[kind](rid, id, kind);
  }

  api.menu = Object.freeze({Menu, MenuItem, CheckMenuItem, IconMenuItem, PredefinedMenuItem, Submenu, itemFromKind: itemFromTriple});
})();
