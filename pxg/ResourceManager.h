// The keyed resource cache that the picture and font managers share, its entries, and the
// reference by which holders keep a resource id together with the resolved resource.
//
// A manager belongs to one resource set: its map resource lists the set's ids with a record per
// entry. A resource is created the first time its id is acquired, counted, and deleted when the
// last user releases it; the entry stays (with what its record said) until the manager closes.
// GUI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "pxg/Streams.h"
#include "wka/Module.h"
#include "wka/ResourceStream.h"

namespace VM::PXG::DETAIL {

// An entry of a manager: the resource (owned, null until created) and its use count.
template <class R>
class ResourceEntry {
 public:
  ResourceEntry() = default;
  virtual ~ResourceEntry() { delete mResource; }
  ResourceEntry(const ResourceEntry&) = delete;
  ResourceEntry& operator=(const ResourceEntry&) = delete;

  // Stores the resource (taking ownership).
  virtual void setResource(R* resource) { mResource = resource; }
  // The map record of a plain entry: one 32-bit word, ignored. True when the stream is still good.
  virtual bool readRecord(QB::BinaryStream& stream) {
    stream.readUInt32();
    return StreamGood(stream);
  }
  virtual bool writeRecord(QB::BinaryStream& stream) {
    stream.writeUInt32(0);
    return StreamGood(stream);
  }

  R* resource() const { return mResource; }
  uint32_t useCount() const { return mUseCount; }

  // Deletes the resource and clears the pointer (the manager's release at count 0).
  void dropResource() {
    delete mResource;
    mResource = nullptr;
  }
  uint32_t mUseCount = 0;  // users of the resource

 private:
  R* mResource = nullptr;  // owned
};

// The cache of one resource set over resource type R and entry type E.
template <class R, class E>
class ResourceManager {
 public:
  ResourceManager() = default;
  virtual ~ResourceManager() { close(); }
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  // Reads the map resource (mapId, mapResourceType()). Map id 0 opens with no entries; a missing
  // map leaves the manager closed and answers false.
  virtual bool open(uint32_t mapId) {
    if (mapId == 0) {
      mOpen = true;
      return true;
    }
    std::unique_ptr<WKA::ResourceStream> stream(WKA::Module::openResource(mapId, mapResourceType(), 1));
    if (!stream) {
      mOpen = false;
      return false;
    }
    mOpen = readMap(*stream);
    return mOpen;
  }

  // Deletes every entry with its resource.
  virtual void close() {
    if (!mOpen) return;
    mEntries.clear();
    mOpen = false;
  }

  // The resource of id, created on first use; the count rises by one even when creation failed.
  virtual R* acquire(uint32_t id, uint32_t flag) {
    E& entry = entryFor(id);
    if (entry.resource() == nullptr) {
      if (R* made = createResource(entry, id, flag)) entry.setResource(made);
    }
    ++entry.mUseCount;
    return entry.resource();
  }

  // Lowers the count; at 0 the resource is deleted and the entry stays. True when the count is
  // 0 afterwards, also for an id without an entry.
  virtual bool release(uint32_t id) {
    auto it = mEntries.find(id);
    if (it == mEntries.end()) return true;
    E& entry = *it->second;
    if (entry.mUseCount > 0) --entry.mUseCount;
    if (entry.mUseCount == 0 && entry.resource() != nullptr) entry.dropResource();
    return entry.mUseCount == 0;
  }

  // Version (below 3: no entries), count, then per entry its id and record. A record cut short
  // removes every entry again; the manager is open either way.
  virtual bool readMap(QB::BinaryStream& stream) {
    const auto version = static_cast<uint32_t>(stream.readInt32());
    if (version < 3) {
      mOpen = true;
      return true;
    }
    const uint32_t count = stream.readUInt32();
    // Every record takes bytes of the stream, so a count larger than the stream ends at its end.
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t id = stream.readUInt32();
      if (!StreamGood(stream)) {
        mEntries.clear();
        break;
      }
      if (!entryFor(id).readRecord(stream)) {
        mEntries.clear();
        break;
      }
    }
    mOpen = true;
    return true;
  }

  // Version 3, the count, then every entry by ascending id.
  virtual bool writeMap(QB::BinaryStream& stream) {
    stream.writeUInt32(3);
    stream.writeUInt32(static_cast<uint32_t>(mEntries.size()));
    for (auto& [id, entry] : mEntries) {
      stream.writeUInt32(id);
      entry->writeRecord(stream);
    }
    return StreamGood(stream);
  }

  virtual E* createEntry() { return new E(); }
  // The template's own resource: default-constructed, nothing read.
  virtual R* createResource(E& entry, uint32_t id, uint32_t flag) { return new R(); }
  virtual const char* mapResourceType() const = 0;

  bool isOpen() const { return mOpen; }
  // The entry of id, or null.
  E* findEntry(uint32_t id) const {
    auto it = mEntries.find(id);
    return it == mEntries.end() ? nullptr : it->second.get();
  }
  const std::map<uint32_t, std::unique_ptr<E>>& entries() const { return mEntries; }

 protected:
  E& entryFor(uint32_t id) {
    auto& slot = mEntries[id];
    if (!slot) slot.reset(createEntry());
    return *slot;
  }

  bool mOpen = false;
  std::map<uint32_t, std::unique_ptr<E>> mEntries;  // by id, owned
};

// What every reference holds: the id (0 none).
class ResourceRefBase {
 public:
  ResourceRefBase() = default;
  virtual ~ResourceRefBase() = default;
  uint32_t id() const { return mId; }

 protected:
  uint32_t mId = 0;
};

// A resource id with the resolved resource of manager type M (not owned; one count in the
// manager). The manager is handed in by every operation that resolves or releases; the
// destructor releases nothing.
template <class R, class M>
class ResourceRef : public ResourceRefBase {
 public:
  R* resource() const { return mResource; }

  // Acquires the id when it has one and nothing is resolved; false only without a manager then.
  bool resolve(M* manager, uint32_t flag) {
    if (mId == 0 || mResource != nullptr) return true;
    if (manager == nullptr) return false;
    mResource = manager->acquire(mId, flag);
    return true;
  }
  // Releases the resolved resource; the id stays for a later resolve.
  void release(M* manager) {
    if (manager == nullptr || mResource == nullptr) return;
    manager->release(mId);
    mResource = nullptr;
  }
  // Stores a new id (releasing the old resource through the manager) and resolves it; false when
  // something is still resolved or there is no manager.
  bool setId(uint32_t id, M* manager, uint32_t flag) {
    if (id != mId && manager != nullptr) release(manager);
    mId = id;
    if (mResource != nullptr || manager == nullptr) return false;
    if (mId != 0) resolve(manager, flag);
    return true;
  }
  // An explicit resource, not counted; an unresolved id is forgotten.
  void setResource(R* resource, M* manager) {
    if (mId != 0 && mResource == nullptr) mId = 0;
    mResource = resource;
  }

  // The reference record: version (1 written, not checked), id.
  bool readRecord(QB::BinaryStream& stream) {
    stream.readUInt32();
    mId = stream.readUInt32();
    return StreamGood(stream);
  }
  bool writeRecord(QB::BinaryStream& stream) const {
    stream.writeUInt32(1);
    stream.writeUInt32(mId);
    return StreamGood(stream);
  }

 private:
  R* mResource = nullptr;
};

}  // namespace VM::PXG::DETAIL
