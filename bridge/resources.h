#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>

#include "base/error.h"

namespace bridge {

using ResourceId = std::uint32_t;

// Native objects handed to a page, each under a random id not in use in this table.
class ResourceTable {
 public:
  template <class T>
  ResourceId add(std::shared_ptr<T> object) {
    return add_entry({std::type_index(typeid(T)), std::move(object)});
  }
  // The object under the id when it is there and of type T; null otherwise.
  template <class T>
  [[nodiscard]] std::shared_ptr<T> get(ResourceId id) const {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(id);
    if (found == entries_.end() || found->second.type != std::type_index(typeid(T))) return nullptr;
    return std::static_pointer_cast<T>(found->second.object);
  }
  [[nodiscard]] bool contains(ResourceId id) const;
  // Removes the entry; false when there is none.
  bool close(ResourceId id);
  void clear();
  [[nodiscard]] std::size_t size() const;

 private:
  struct Entry {
    std::type_index type;
    std::shared_ptr<void> object;
  };
  ResourceId add_entry(Entry entry);

  mutable std::mutex mutex_;
  std::map<ResourceId, Entry> entries_;
};

// The resource tables of every web view, every window and the application.
class Resources {
 public:
  [[nodiscard]] std::shared_ptr<ResourceTable> webview(std::string_view label);
  [[nodiscard]] std::shared_ptr<ResourceTable> window(std::string_view label);
  [[nodiscard]] ResourceTable& app() { return app_; }

  // The object of type T under the id, searched like close(); null when no table has it.
  template <class T>
  [[nodiscard]] std::shared_ptr<T> find(std::string_view webview_label, std::string_view window_label,
                                        ResourceId id) {
    if (auto found = webview(webview_label)->get<T>(id)) return found;
    if (auto found = window(window_label)->get<T>(id)) return found;
    return app_.get<T>(id);
  }

  // "plugin:resources|close": the web view's table first, then its window's, then the
  // application's.
  [[nodiscard]] base::Result<void> close(std::string_view webview_label, std::string_view window_label, ResourceId id);

  // The owner went away.
  void drop_webview(std::string_view label);
  void drop_window(std::string_view label);

 private:
  static std::shared_ptr<ResourceTable> table_in(std::map<std::string, std::shared_ptr<ResourceTable>, std::less<>>& tables,
                                                 std::string_view label);
  std::mutex mutex_;  // guards the two maps; each table has its own lock
  std::map<std::string, std::shared_ptr<ResourceTable>, std::less<>> webviews_;
  std::map<std::string, std::shared_ptr<ResourceTable>, std::less<>> windows_;
  ResourceTable app_;
};

// "The resource id <id> is invalid."
[[nodiscard]] std::string invalid_resource_text(ResourceId id);

}  // namespace bridge
