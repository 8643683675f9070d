/*
 * RAII owners for the GLib values the tray code holds: object and string handles taken from the
 * shared GObject helpers, unique_ptr deleters that unref variants and D-Bus node infos, and a slot
 * that captures a GError and frees it when it goes out of scope.
 */
#pragma once

// Owning handles for the GLib objects the tray uses.

#include <gio/gio.h>

#include <memory>

#include "shell/gtk/gobject_ptr.h"

namespace shell::gtk::sni {

template <class T>
using ObjectPtr = GObjectPtr<T>;
using CharsPtr = GCharPtr;

struct VariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};
using NodeInfoPtr = std::unique_ptr<GDBusNodeInfo, NodeInfoUnref>;

// Receives a GError out-parameter and owns whatever was set.
class ErrorSlot {
 public:
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  ~ErrorSlot() {
    if (error_ != nullptr) g_error_free(error_);
  }
  GError** out() { return &error_; }
  // Empty rather than null, so it can go straight into %s log formats.
  [[nodiscard]] const char* message() const { return error_ != nullptr ? error_->message : ""; }
  [[nodiscard]] bool matches(GQuark domain, int code) const {
    return g_error_matches(error_, domain, code);
  }

 private:
  GError* error_ = nullptr;
};

}  // namespace shell::gtk::sni
