/*
 * Implements a GTK toplevel window that holds one WebKit web view, plus the wrapper that drives
 * that view. The constructor builds the window from WindowOptions, connects GTK and WebKit signals
 * with the object as user data, and installs accelerators for the given menu. From then on the
 * signal handlers keep cached size, position, window state, focus and file-drag state, and turn
 * changes into WindowEvents sent through App. GTK reports logical pixels; getters multiply by the
 * widget's integer scale factor and setters divide by it. Once the destroy signal has run,
 * destroyed_ is set and most calls do nothing or return defaults.
 */
#include "shell/gtk/gtk_window.h"

#include <cmath>

#include "shell/gtk/gtk_monitors.h"
#include "shell/gtk/gtk_theme.h"
#include "shell/monitors.h"

namespace shell::gtk {

// Passes no callback, so script results and errors never come back; only a closed view is reported
// as a failure. The size is passed explicitly, so the script need not be NUL-terminated.
base::Result<void> GtkWebView::evaluate_script(const std::string& script) {
  if (closed_) return base::fail("the web view is closed");
  webkit_web_view_evaluate_javascript(view_.get(), script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  return {};
}

// The URI of the last committed load, set by on_load_changed, not a load still in progress.
std::string GtkWebView::url() const { return committed_uri_; }

void GtkWebView::load_url(const std::string& url) {
  if (!closed_) webkit_web_view_load_uri(view_.get(), url.c_str());
}

void GtkWebView::reload() {
  if (!closed_) webkit_web_view_reload(view_.get());
}

// Gives the offset of the view's origin inside its toplevel, scaled to physical pixels. It stays
// zero when the view has no separate toplevel.
PhysicalPosition GtkWebView::position() const {
  if (closed_) return {};
  GtkWidget* widget = GTK_WIDGET(view_.get());
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  int x = 0, y = 0;
  if (toplevel && toplevel != widget) gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y);
  const int scale = gtk_widget_get_scale_factor(widget);
  return {x * scale, y * scale};
}

PhysicalSize GtkWebView::size() const {
  if (closed_) return {};
  GtkWidget* widget = GTK_WIDGET(view_.get());
  const int scale = gtk_widget_get_scale_factor(widget);
  // Negative products are clamped to zero before the unsigned cast.
  return {static_cast<std::uint32_t>(std::max(0, gtk_widget_get_allocated_width(widget) * scale)),
          static_cast<std::uint32_t>(std::max(0, gtk_widget_get_allocated_height(widget) * scale))};
}

void GtkWebView::toggle_devtools() {
  if (closed_) return;
  WebKitSettings* settings = webkit_web_view_get_settings(view_.get());
  // Does nothing unless the window was created with devtools enabled.
  if (!webkit_settings_get_enable_developer_extras(settings)) return;
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_.get());
  // Toggles on whether the inspector currently has a web view of its own.
  if (webkit_web_inspector_get_web_view(inspector)) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
}

GtkWindowImpl::GtkWindowImpl(App& app, const WindowOptions& options, WebKitWebView* view, const Menu& menu)
    : app_(app), label_(options.label), webview_(options.label, view) {
  // ref_sink gives this object a reference it holds until the destructor, so window_ stays a valid
  // pointer even after GTK destroys the widget.
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  gtk_window_set_title(GTK_WINDOW(window_), options.title.c_str());
  gtk_window_set_decorated(GTK_WINDOW(window_), options.decorations);
  gtk_window_set_resizable(GTK_WINDOW(window_), options.resizable);
  // The default size is in logical pixels, rounded; 800.4 × 600.6 becomes 800 × 601.
  gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(std::lround(options.inner_size.width)),
                              static_cast<int>(std::lround(options.inner_size.height)));
  if (options.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(options.min_inner_size->width));
    hints.min_height = static_cast<int>(std::lround(options.min_inner_size->height));
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (options.position) {
    // The position is passed to GTK as given. Without one, the window is centred.
    gtk_window_move(GTK_WINDOW(window_), options.position->x, options.position->y);
  } else {
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  }
  const Icon& icon = app.context().default_window_icon;
  if (!icon.rgba.empty()) {
    // Wraps the icon's RGBA bytes with no destroy function, 4 bytes per pixel per row. The window
    // keeps its own reference, so the local one is dropped.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                 icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
    g_object_unref(pixbuf);
  }
  // This setting is what toggle_devtools checks before opening the inspector.
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), options.devtools);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view));

  // Every handler taking this as data can be removed together by the destructor's
  // disconnect-by-data.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale_factor), this);
  // super_as_meta uses only the event, so it takes no data.
  g_signal_connect(view, "button-press-event", G_CALLBACK(super_as_meta), nullptr);
  g_signal_connect(view, "button-release-event", G_CALLBACK(super_as_meta), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), this);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data), this);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), this);
  // The baseline that on_scale_factor compares against, so that only real changes are reported.
  last_scale_ = gtk_widget_get_scale_factor(window_);
  install_menu_accelerators(menu);

  // The view is shown even when the window starts hidden, so a later show needs only the toplevel.
  gtk_widget_show(GTK_WIDGET(view));
  if (options.visible) {
    gtk_widget_show(window_);
    // Focus is requested only for a window that starts visible.
    if (options.focused) gtk_window_present(GTK_WINDOW(window_));
  }
}

GtkWindowImpl::~GtkWindowImpl() {
  // A pending drag-leave timeout carries this as data and must not fire after destruction.
  if (drag_.pending_leave) g_source_remove(drag_.pending_leave);
  if (window_) {
    // Handlers are removed first, so the destroy below emits no destroyed event from inside the
    // destructor.
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(webview_.view(), this);
    if (!destroyed_) gtk_widget_destroy(window_);
    // Releases the reference taken by ref_sink in the constructor.
    g_object_unref(window_);
  }
}

// Each event built here carries the size and position cached from the last configure event.
void GtkWindowImpl::emit(WindowEvent::Kind kind) {
  WindowEvent event;
  event.kind = kind;
  event.label = label_;
  event.size = last_size_;
  event.position = last_position_;
  app_.emit_window_event(event);
}

// Returning TRUE stops GTK's default destroy. close_requested is emitted, and the window stays
// until destroy() is called.
gboolean GtkWindowImpl::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkWindowImpl*>(self)->request_close();
  return TRUE;  // the application decides whether the window goes
}

void GtkWindowImpl::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkWindowImpl*>(self);
  // Guards against a second destroy signal.
  if (window->destroyed_) return;
  window->destroyed_ = true;
  // Closes the web view wrapper first, so its methods already do nothing when listeners hear
  // destroyed.
  window->webview_.close();
  window->emit(WindowEvent::Kind::destroyed);
}

// Moves and resizes both arrive as configure events. Each is compared with the cache, so resized
// and moved are emitted separately and only on change. At scale 2, a 400×300 client area is
// reported as 800×600.
gboolean GtkWindowImpl::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* window = static_cast<GtkWindowImpl*>(self);
  const double scale = window->scale_factor();
  PhysicalSize size{static_cast<std::uint32_t>(std::lround(event->width * scale)),
                    static_cast<std::uint32_t>(std::lround(event->height * scale))};
  // The frame's position, as outer_position reports it (the event's own is the client area's).
  GdkRectangle frame{event->x, event->y, event->width, event->height};
  // Without a GdkWindow, the event's client-area position is used.
  if (GdkWindow* gdk = gtk_widget_get_window(window->window_)) gdk_window_get_frame_extents(gdk, &frame);
  PhysicalPosition position{static_cast<std::int32_t>(std::lround(frame.x * scale)),
                            static_cast<std::int32_t>(std::lround(frame.y * scale))};
  if (size != window->last_size_) {
    window->last_size_ = size;
    window->emit(WindowEvent::Kind::resized);
  }
  if (position != window->last_position_) {
    window->last_position_ = position;
    window->emit(WindowEvent::Kind::moved);
  }
  return FALSE;
}

gboolean GtkWindowImpl::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  // A cached bitmask that is_minimized, is_maximized, is_fullscreen and is_always_on_top read. It
  // reflects the last state event, not requests still pending.
  static_cast<GtkWindowImpl*>(self)->state_ = event->new_window_state;
  return FALSE;
}

gboolean GtkWindowImpl::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkWindowImpl*>(self);
  window->focused_ = true;
  window->emit(WindowEvent::Kind::focused);
  return FALSE;
}

gboolean GtkWindowImpl::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkWindowImpl*>(self);
  window->focused_ = false;
  window->emit(WindowEvent::Kind::unfocused);
  return FALSE;
}

// Pages see the Super key as Meta (metaKey) in mouse events; the web view reads only GDK's Meta bit.
gboolean GtkWindowImpl::super_as_meta(GtkWidget*, GdkEventButton* event, gpointer) {
  GdkModifierType state = static_cast<GdkModifierType>(event->state);
  // Maps raw modifier bits to virtual ones so Super is found however the keymap binds it. The
  // event is edited in place, and FALSE lets the view go on handling it.
  gdk_keymap_add_virtual_modifiers(gdk_keymap_get_for_display(gdk_window_get_display(event->window)), &state);
  if (state & GDK_SUPER_MASK) event->state |= GDK_META_MASK;
  return FALSE;
}

// Reverses GTK's usual order, in which accelerators run before the focused widget. A new key event
// is remembered and propagated to the view first. If the same event, matching time, keyval,
// keycode and state, arrives again while remembered, the page did not take it, and it goes to the
// accelerators.
gboolean GtkWindowImpl::on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self) {
  auto* window = static_cast<GtkWindowImpl*>(self);
  GtkWindow* gtk_window = GTK_WINDOW(widget);
  const KeySeen seen{event->time, event->keyval, event->hardware_keycode, event->state};
  KeySeen& sent = window->key_sent_to_page_;
  if (sent.time == seen.time && sent.keyval == seen.keyval && sent.keycode == seen.keycode &&
      sent.state == seen.state) {
    // The page did not take it: now the menu shortcuts may.
    sent = {};
    return gtk_window_activate_key(gtk_window, event);
  }
  // The focused widget (the web view) sees the key first; the page may claim it.
  sent = seen;
  if (gtk_window_propagate_key_event(gtk_window, event)) return TRUE;
  // Propagation declined the key, so it is forgotten and offered to the accelerators at once.
  sent = {};
  return gtk_window_activate_key(gtk_window, event);
}

void GtkWindowImpl::on_scale_factor(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<GtkWindowImpl*>(self);
  if (window->destroyed_) return;
  const int scale = gtk_widget_get_scale_factor(window->window_);
  // notify can fire without a change in value. Only real changes are emitted, together with the
  // inner size measured at the new scale.
  if (scale == window->last_scale_) return;
  window->last_scale_ = scale;
  WindowEvent event;
  event.kind = WindowEvent::Kind::scale_changed;
  event.label = window->label_;
  event.scale_factor = scale;
  event.size = window->inner_size();
  window->app_.emit_window_event(event);
}

gboolean GtkWindowImpl::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                        gpointer self) {
  auto* window = static_cast<GtkWindowImpl*>(self);
  // A new action is made for each menu; its local reference is dropped once the item has been
  // appended.
  GSimpleAction* action = g_simple_action_new("about", nullptr);
  g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer self) {
                     static_cast<GtkWindowImpl*>(self)->show_about();
                   }),
                   window);
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  const std::string text = "About " + window->app_.context().product_name;
  webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action), text.c_str(), nullptr));
  g_object_unref(action);
  // FALSE lets WebKit show its menu, which now ends in a separator and the About item.
  return FALSE;
}

void GtkWindowImpl::emit_drag(WindowEvent::Kind kind, gint x, gint y) {
  WindowEvent event;
  event.kind = kind;
  event.label = label_;
  const int scale = gtk_widget_get_scale_factor(window_);
  event.position = {x * scale, y * scale};
  // Only enter and drop carry the paths; over carries just the point.
  if (kind == WindowEvent::Kind::drag_enter || kind == WindowEvent::Kind::drag_drop) event.paths = drag_.paths;
  app_.emit_window_event(event);
}

// Motion marks the drag as active and saves the point that on_drag_data uses to announce it.
// drag_over is emitted only after that announcement, so drags that are not file drags stay silent.
gboolean GtkWindowImpl::on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self) {
  auto* window = static_cast<GtkWindowImpl*>(self);
  FileDrag& drag = window->drag_;
  if (drag.pending_leave) {  // GTK leaves and re-enters between two motions over the same widget
    g_source_remove(drag.pending_leave);
    drag.pending_leave = 0;
  }
  drag.active = true;
  drag.x = x;
  drag.y = y;
  if (drag.announced) window->emit_drag(WindowEvent::Kind::drag_over, x, y);
  return FALSE;  // the web view handles the drag itself
}

void GtkWindowImpl::on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                                 gpointer self) {
  auto* window = static_cast<GtkWindowImpl*>(self);
  FileDrag& drag = window->drag_;
  // A drag is announced at most once, at the point saved by the last motion.
  if (!drag.active || drag.announced || !data) return;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  std::vector<std::string> paths;
  for (gchar** uri = uris; *uri; ++uri) {
    // URIs with no local filename are skipped.
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  if (paths.empty()) return;  // only file drags are announced
  drag.paths = std::move(paths);
  drag.announced = true;
  window->emit_drag(WindowEvent::Kind::drag_enter, drag.x, drag.y);
}

void GtkWindowImpl::on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self) {
  auto* window = static_cast<GtkWindowImpl*>(self);
  // GTK also leaves just before a drop; the leave counts only when no drop or motion follows.
  if (window->drag_.pending_leave) g_source_remove(window->drag_.pending_leave);
  // Waits 50 ms, and a motion or drop arriving first cancels the wait. When the timeout fires, it
  // resets the drag and emits drag_leave only if that drag had been announced.
  window->drag_.pending_leave = g_timeout_add(
      50,
      +[](gpointer self) -> gboolean {
        auto* window = static_cast<GtkWindowImpl*>(self);
        window->drag_.pending_leave = 0;
        const bool announced = window->drag_.announced;
        window->drag_ = {};
        if (announced) window->emit(WindowEvent::Kind::drag_leave);
        return G_SOURCE_REMOVE;
      },
      window);
}

gboolean GtkWindowImpl::on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self) {
  auto* window = static_cast<GtkWindowImpl*>(self);
  FileDrag& drag = window->drag_;
  if (drag.pending_leave) {
    g_source_remove(drag.pending_leave);
    drag.pending_leave = 0;
  }
  // The drop point comes from this event. Afterwards the drag state resets, so the next drag
  // starts fresh.
  if (drag.announced) window->emit_drag(WindowEvent::Kind::drag_drop, x, y);
  drag = {};
  return FALSE;
}

void GtkWindowImpl::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  // Only the commit stage updates the stored URI, so url() never reports a load that has not yet
  // committed.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  static_cast<GtkWindowImpl*>(self)->webview_.set_committed_uri(webkit_web_view_get_uri(view));
}

void GtkWindowImpl::show() {
  if (destroyed_) return;
  gtk_widget_show(window_);
  // Ordering to the front must not de-iconify: a minimised window stays minimised.
  if (!is_minimized()) gdk_window_raise(gtk_widget_get_window(window_));
}

void GtkWindowImpl::hide() {
  if (!destroyed_) gtk_widget_hide(window_);
}

void GtkWindowImpl::focus() {
  // Presenting a hidden or minimised window would also show or de-iconify it, so focus applies
  // only to a visible, unminimised window.
  if (destroyed_ || !is_visible() || is_minimized()) return;
  gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME);
}

void GtkWindowImpl::minimize() {
  if (!destroyed_) gtk_window_iconify(GTK_WINDOW(window_));
}
void GtkWindowImpl::unminimize() {
  if (!destroyed_) gtk_window_deiconify(GTK_WINDOW(window_));
}
void GtkWindowImpl::maximize() {
  if (!destroyed_) gtk_window_maximize(GTK_WINDOW(window_));
}
void GtkWindowImpl::unmaximize() {
  if (!destroyed_) gtk_window_unmaximize(GTK_WINDOW(window_));
}
void GtkWindowImpl::set_fullscreen(bool on) {
  if (destroyed_) return;
  if (on) {
    gtk_window_fullscreen(GTK_WINDOW(window_));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(window_));
  }
}

void GtkWindowImpl::request_close() {
  // Closing here is only a request; the window stays until destroy() is called.
  if (!destroyed_) emit(WindowEvent::Kind::close_requested);
}

void GtkWindowImpl::destroy() {
  if (!destroyed_) gtk_widget_destroy(window_);
}

// Starts a window-manager move only while a mouse button is down. It uses the first of buttons 1,
// 2 and 3 found held, the pointer's position, and the current event's time or GDK_CURRENT_TIME
// when there is none.
base::Result<void> GtkWindowImpl::start_dragging() {
  if (destroyed_) return base::fail("the window is closed");
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(window_));
  if (!pointer || !root) return base::fail("there is no pointer to drag the window with");
  gdouble axes[2]{};
  GdkModifierType held{};
  // Only the held-button mask is used; the axes are discarded.
  gdk_device_get_state(pointer, root, axes, &held);
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  int button = 0;
  if (held & GDK_BUTTON1_MASK) {
    button = 1;
  } else if (held & GDK_BUTTON2_MASK) {
    button = 2;
  } else if (held & GDK_BUTTON3_MASK) {
    button = 3;
  }
  if (button == 0) return base::fail("the window can only be dragged while a mouse button is held down");
  const guint32 time = gtk_get_current_event_time();
  gtk_window_begin_move_drag(GTK_WINDOW(window_), button, x, y, time ? time : GDK_CURRENT_TIME);
  return {};
}

void GtkWindowImpl::set_title(const std::string& title) {
  if (!destroyed_) gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
}

void GtkWindowImpl::set_inner_size(PhysicalSize size) {
  if (destroyed_) return;
  const double scale = scale_factor();
  // Converts physical to logical by dividing and rounding; 1601 wide at scale 2 becomes 801
  // logical.
  gtk_window_resize(GTK_WINDOW(window_), static_cast<int>(std::lround(size.width / scale)),
                    static_cast<int>(std::lround(size.height / scale)));
}

void GtkWindowImpl::set_position(PhysicalPosition position) {
  if (destroyed_) return;
  const double scale = scale_factor();
  gtk_window_move(GTK_WINDOW(window_), static_cast<int>(std::lround(position.x / scale)),
                  static_cast<int>(std::lround(position.y / scale)));
}

bool GtkWindowImpl::is_visible() const { return !destroyed_ && gtk_widget_get_visible(window_); }
bool GtkWindowImpl::is_minimized() const { return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0; }
bool GtkWindowImpl::is_maximized() const { return (state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0; }
bool GtkWindowImpl::is_fullscreen() const { return (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0; }
bool GtkWindowImpl::is_focused() const { return !destroyed_ && gtk_window_is_active(GTK_WINDOW(window_)); }

PhysicalSize GtkWindowImpl::inner_size() const {
  int width = 0, height = 0;
  if (!destroyed_) gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  const double scale = scale_factor();
  return {static_cast<std::uint32_t>(std::lround(width * scale)),
          static_cast<std::uint32_t>(std::lround(height * scale))};
}

// The client area's screen origin. Before the window has a GdkWindow, the outer position stands
// in.
PhysicalPosition GtkWindowImpl::inner_position() const {
  GdkWindow* gdk = destroyed_ ? nullptr : gtk_widget_get_window(window_);
  if (!gdk) return outer_position();
  int x = 0, y = 0;
  gdk_window_get_origin(gdk, &x, &y);
  const double scale = scale_factor();
  return {static_cast<std::int32_t>(std::lround(x * scale)), static_cast<std::int32_t>(std::lround(y * scale))};
}

// The frame including decorations. Without a GdkWindow, the inner size stands in.
PhysicalSize GtkWindowImpl::outer_size() const {
  GdkWindow* gdk = destroyed_ ? nullptr : gtk_widget_get_window(window_);
  if (!gdk) return inner_size();
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  const double scale = scale_factor();
  return {static_cast<std::uint32_t>(std::lround(frame.width * scale)),
          static_cast<std::uint32_t>(std::lround(frame.height * scale))};
}

PhysicalPosition GtkWindowImpl::outer_position() const {
  int x = 0, y = 0;
  if (!destroyed_) gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  const double scale = scale_factor();
  return {static_cast<std::int32_t>(std::lround(x * scale)), static_cast<std::int32_t>(std::lround(y * scale))};
}

// GTK's integer scale. After destruction it is 1.0, so setters' divisions stay defined.
double GtkWindowImpl::scale_factor() const {
  return destroyed_ ? 1.0 : static_cast<double>(gtk_widget_get_scale_factor(window_));
}

std::string GtkWindowImpl::title() const {
  const char* text = destroyed_ ? nullptr : gtk_window_get_title(GTK_WINDOW(window_));
  return text ? text : "";
}

bool GtkWindowImpl::is_decorated() const { return !destroyed_ && gtk_window_get_decorated(GTK_WINDOW(window_)); }
bool GtkWindowImpl::is_resizable() const { return !destroyed_ && gtk_window_get_resizable(GTK_WINDOW(window_)); }
// GTK asks the window manager not to offer maximising for a window of fixed size.
bool GtkWindowImpl::is_maximizable() const { return is_resizable(); }
// Counts as minimisable only for the normal type hint.
bool GtkWindowImpl::is_minimizable() const {
  return !destroyed_ && gtk_window_get_type_hint(GTK_WINDOW(window_)) == GDK_WINDOW_TYPE_HINT_NORMAL;
}
bool GtkWindowImpl::is_closable() const { return !destroyed_ && gtk_window_get_deletable(GTK_WINDOW(window_)); }
bool GtkWindowImpl::is_enabled() const { return !destroyed_ && gtk_widget_get_sensitive(window_); }
bool GtkWindowImpl::is_always_on_top() const { return (state_ & GDK_WINDOW_STATE_ABOVE) != 0; }
std::string GtkWindowImpl::theme() const { return current_theme(); }

void GtkWindowImpl::set_decorations(bool on) {
  if (!destroyed_) gtk_window_set_decorated(GTK_WINDOW(window_), on);
}

std::optional<Monitor> GtkWindowImpl::current_monitor() const {
  if (destroyed_) return std::nullopt;
  // A realised window asks GDK. Otherwise the monitor overlapping most of the outer rectangle is
  // chosen.
  if (GdkWindow* gdk = gtk_widget_get_window(window_)) return monitor_of_window(gdk);
  return monitor_overlapping_most(display_monitors(), {outer_position(), outer_size()});
}

namespace {

// Allocated once per accelerator and freed by the closure's finalize notifier when the accel group
// drops the closure.
struct AcceleratorAction {
  GtkWindowImpl* window;
  MenuRole role;
};

}  // namespace

// Binds each enabled item with an accelerator that GTK can parse to perform(role) on this window;
// an accelerator that parses to no key is skipped. The window keeps the group after the local
// reference is dropped.
void GtkWindowImpl::install_menu_accelerators(const Menu& menu) {
  GtkAccelGroup* group = gtk_accel_group_new();
  for (const auto& submenu : menu.submenus) {
    for (const auto& item : submenu.items) {
      if (item.accelerator.empty() || !item.enabled) continue;
      guint key = 0;
      GdkModifierType modifiers{};
      gtk_accelerator_parse(item.accelerator.c_str(), &key, &modifiers);
      if (key == 0) continue;
      auto* action = new AcceleratorAction{this, item.role};
      GClosure* closure = g_cclosure_new(
          G_CALLBACK(+[](GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) -> gboolean {
            auto* action = static_cast<AcceleratorAction*>(data);
            action->window->perform(action->role);
            // TRUE marks the key as handled, so it goes no further.
            return TRUE;
          }),
          action, [](gpointer data, GClosure*) { delete static_cast<AcceleratorAction*>(data); });
      gtk_accel_group_connect(group, key, modifiers, GTK_ACCEL_VISIBLE, closure);
    }
  }
  gtk_window_add_accel_group(GTK_WINDOW(window_), group);
  g_object_unref(group);
}

void GtkWindowImpl::show_about() {
  if (destroyed_) return;
  const std::string title = "About " + app_.context().product_name;
  gtk_show_about_dialog(GTK_WINDOW(window_), "title", title.c_str(), "program-name",
                        app_.context().product_name.c_str(), "version", app_.context().version.c_str(), nullptr);
}

// Roles act on this window, apart from three. hide and show_all walk every window the app knows,
// and quit asks the app to exit with code 0. The editing roles go to this window's web view.
void GtkWindowImpl::perform(MenuRole role) {
  WebKitWebView* view = webview_.view();
  switch (role) {
    case MenuRole::about:
      show_about();
      break;
    case MenuRole::hide:
      for (const auto& label : app_.window_labels()) {
        if (auto window = app_.window(label)) window->hide();
      }
      break;
    case MenuRole::quit:
      app_.request_exit(0);
      break;
    case MenuRole::close_window:
      request_close();
      break;
    case MenuRole::undo:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case MenuRole::redo:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_REDO);
      break;
    case MenuRole::cut:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT);
      break;
    case MenuRole::copy:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY);
      break;
    case MenuRole::paste:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case MenuRole::select_all:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case MenuRole::toggle_fullscreen:
      set_fullscreen(!is_fullscreen());
      break;
    case MenuRole::minimize:
      minimize();
      break;
    case MenuRole::zoom:
      if (is_maximized()) {
        unmaximize();
      } else {
        maximize();
      }
      break;
    case MenuRole::maximize:
      maximize();
      break;
    case MenuRole::show_all:
      for (const auto& label : app_.window_labels()) {
        if (auto window = app_.window(label)) window->show();
      }
      break;
    case MenuRole::hide_others:  // other applications' windows are the window manager's
    // These roles have no action here.
    case MenuRole::services:
    case MenuRole::separator:
      break;
  }
}

}  // namespace shell::gtk
