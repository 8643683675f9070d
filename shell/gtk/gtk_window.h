#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/backend.h"
#include "shell/gtk/gobject_ptr.h"

namespace shell::gtk {

class GtkWebView final : public WebViewImpl {
 public:
  // Holds its own reference, so that the view outlives its widget tree; after close() nothing is
  // asked of it any more.
  GtkWebView(std::string label, WebKitWebView* view)
      : label_(std::move(label)), view_(WEBKIT_WEB_VIEW(g_object_ref_sink(view))) {}
  const std::string& label() const override { return label_; }
  base::Result<void> evaluate_script(const std::string& script) override;
  std::string url() const override;
  void load_url(const std::string& url) override;
  void reload() override;
  PhysicalPosition position() const override;
  PhysicalSize size() const override;
  void toggle_devtools() override;
  WebKitWebView* view() const { return view_.get(); }
  void close() { closed_ = true; }
  bool closed() const { return closed_; }
  // The address of the page the view shows: recorded when a load commits, so that a page that has
  // only started to navigate is still known by its own address.
  void set_committed_uri(const char* uri) { committed_uri_ = uri ? uri : ""; }

 private:
  std::string label_;
  GObjectPtr<WebKitWebView> view_;
  bool closed_ = false;
  std::string committed_uri_;
};

class GtkWindowImpl final : public WindowImpl {
 public:
  GtkWindowImpl(App& app, const WindowOptions& options, WebKitWebView* view, const Menu& menu);
  ~GtkWindowImpl() override;

  const std::string& label() const override { return label_; }
  WebViewImpl& webview() override { return webview_; }

  void show() override;
  void hide() override;
  void focus() override;
  void minimize() override;
  void unminimize() override;
  void maximize() override;
  void unmaximize() override;
  void set_fullscreen(bool on) override;
  void request_close() override;
  void destroy() override;
  base::Result<void> start_dragging() override;
  void set_title(const std::string& title) override;
  void set_inner_size(PhysicalSize size) override;
  void set_position(PhysicalPosition position) override;

  bool is_visible() const override;
  bool is_minimized() const override;
  bool is_maximized() const override;
  bool is_fullscreen() const override;
  bool is_focused() const override;
  PhysicalSize inner_size() const override;
  PhysicalPosition inner_position() const override;
  PhysicalSize outer_size() const override;
  PhysicalPosition outer_position() const override;
  double scale_factor() const override;
  std::string title() const override;
  bool is_decorated() const override;
  void set_decorations(bool on) override;

  // The GTK window, and a menu role carried out on this window (menus built at run time use both).
  GtkWidget* widget() const { return window_; }
  GtkWebView& gtk_webview() { return webview_; }
  void perform(MenuRole role);
  std::optional<Monitor> current_monitor() const override;
  bool is_resizable() const override;
  bool is_maximizable() const override;
  bool is_minimizable() const override;
  bool is_closable() const override;
  bool is_enabled() const override;
  bool is_always_on_top() const override;
  std::string theme() const override;

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer self);
  static void on_scale_factor(GObject*, GParamSpec*, gpointer self);
  static gboolean super_as_meta(GtkWidget*, GdkEventButton*, gpointer);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void on_drag_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info, guint time,
                           gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  void install_menu_accelerators(const Menu& menu);
  void show_about();
  void emit(WindowEvent::Kind kind);
  void emit_drag(WindowEvent::Kind kind, gint x, gint y);

  App& app_;
  std::string label_;
  GtkWidget* window_ = nullptr;
  GtkWebView webview_;
  GdkWindowState state_ = GdkWindowState(0);
  bool focused_ = false;
  bool destroyed_ = false;
  PhysicalSize last_size_;
  PhysicalPosition last_position_;
  int last_scale_ = 1;
  // The key press last handed to the page: when the page leaves it unhandled, the web view hands
  // the same event back to the window, and only then do the menu shortcuts see it.
  struct KeySeen {
    guint32 time = 0;
    guint keyval = 0;
    guint16 keycode = 0;
    guint state = 0;
  } key_sent_to_page_;
  // A file drag over the web view.
  struct FileDrag {
    bool active = false;
    bool announced = false;
    std::vector<std::string> paths;
    gint x = 0, y = 0;
    guint pending_leave = 0;
  } drag_;
};

}  // namespace shell::gtk
