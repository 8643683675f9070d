/*
 * ResourceTable keeps objects under random ids together with the type they were added as, behind
 * its own mutex; Resources holds one such table per web-view label and per window label, made on
 * first lookup, plus the application's. Every removal moves what it removes into a local declared
 * before the lock_guard, so destructors run after the mutex is unlocked.
 */
#include "bridge/resources.h"

#include "bridge/random.h"

namespace bridge {

ResourceId ResourceTable::add_entry(Entry entry) {
  std::lock_guard lock(mutex_);
  // Ids are unique within this table only; the same id may sit in another table, and
  // Resources::close and find take the first one in their search order.
  ResourceId id = random_u32();
  while (entries_.contains(id)) id = random_u32();
  entries_.emplace(id, std::move(entry));
  return id;
}

bool ResourceTable::contains(ResourceId id) const {
  std::lock_guard lock(mutex_);
  return entries_.contains(id);
}

bool ResourceTable::close(ResourceId id) {
  std::shared_ptr<void> released;  // destroyed after the lock is let go
  std::lock_guard lock(mutex_);
  auto found = entries_.find(id);
  if (found == entries_.end()) return false;
  released = std::move(found->second.object);
  entries_.erase(found);
  return true;
}

void ResourceTable::clear() {
  std::map<ResourceId, Entry> released;
  std::lock_guard lock(mutex_);
  released.swap(entries_);
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::shared_ptr<ResourceTable> Resources::table_in(
    std::map<std::string, std::shared_ptr<ResourceTable>, std::less<>>& tables, std::string_view label) {
  auto found = tables.find(label);
  // Callers hold Resources::mutex_; a label never seen gets an empty table, so webview() and
  // window() never return null.
  if (found == tables.end()) found = tables.emplace(std::string(label), std::make_shared<ResourceTable>()).first;
  return found->second;
}

std::shared_ptr<ResourceTable> Resources::webview(std::string_view label) {
  std::lock_guard lock(mutex_);
  return table_in(webviews_, label);
}

std::shared_ptr<ResourceTable> Resources::window(std::string_view label) {
  std::lock_guard lock(mutex_);
  return table_in(windows_, label);
}

base::Result<void> Resources::close(std::string_view webview_label, std::string_view window_label, ResourceId id) {
  // Only the map lookup runs under Resources::mutex_; each table's close locks just that table.
  if (webview(webview_label)->close(id)) return {};
  if (window(window_label)->close(id)) return {};
  if (app_.close(id)) return {};
  return base::fail(invalid_resource_text(id));
}

void Resources::drop_webview(std::string_view label) {
  std::shared_ptr<ResourceTable> released;
  std::lock_guard lock(mutex_);
  if (auto found = webviews_.find(label); found != webviews_.end()) {
    released = std::move(found->second);
    webviews_.erase(found);
  }
}

void Resources::drop_window(std::string_view label) {
  std::shared_ptr<ResourceTable> released;
  std::lock_guard lock(mutex_);
  if (auto found = windows_.find(label); found != windows_.end()) {
    released = std::move(found->second);
    windows_.erase(found);
  }
}

std::string invalid_resource_text(ResourceId id) { return "The resource id " + std::to_string(id) + " is invalid."; }

}  // namespace bridge
