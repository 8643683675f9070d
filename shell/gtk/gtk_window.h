#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/app.h"
#include "shell/backend.h"

namespace shell::gtk {

class GtkWebView final : public WebViewImpl {
 public:
  GtkWebView(std::string label, WebKitWebView* view) : label_(std::move(label)), view_(view) {}
  const std::string& label() const override { return label_; }
  void evaluate_script(const std::string& script) override;
  std::string url() const override;
  void load_url(const std::string& url) override;
  void reload() override;
  WebKitWebView* view() const { return view_; }
  // The address of the page the view shows: recorded when a load commits, so that a page that has
  // only started to navigate is still known by its own address.
  void set_committed_uri(const char* uri) { committed_uri_ = uri ? uri : ""; }

 private:
  std::string label_;
  WebKitWebView* view_;  // owned by the window's widget tree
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
  void start_dragging() override;
  void set_title(const std::string& title) override;
  void set_inner_size(PhysicalSize size) override;
  void set_position(PhysicalPosition position) override;

  bool is_visible() const override;
  bool is_minimized() const override;
  bool is_maximized() const override;
  bool is_fullscreen() const override;
  bool is_focused() const override;
  PhysicalSize inner_size() const override;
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

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean super_as_meta(GtkWidget*, GdkEventButton*, gpointer);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  void install_menu_accelerators(const Menu& menu);
  void emit(WindowEvent::Kind kind);

  App& app_;
  std::string label_;
  GtkWidget* window_ = nullptr;
  GtkWebView webview_;
  GdkWindowState state_ = GdkWindowState(0);
  bool focused_ = false;
  bool destroyed_ = false;
  PhysicalSize last_size_;
  PhysicalPosition last_position_;
  guint32 last_press_time_ = 0;
  double last_press_x_ = 0, last_press_y_ = 0;
};

}  // namespace shell::gtk
