// service_params.h - reading the members of a command's "param" object into
// the fixed records of the C interface, and removing its secrets.
//
// Texts are taken only from JSON strings and must fit their field whole
// (terminator included); one that does not marks the reader as not fitting,
// and the command then skips its call. Numbers go through jsoncpp's own
// conversions: an absent member reads 0, a member of another type throws
// Json::LogicError, which ends the command with the error reply.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>

class ParamReader
{
  public:
    // `object` is the member object to read (null reads as empty); jsoncpp
    // throws when it is neither null nor an object.
    explicit ParamReader(const Json::Value &object) : object_(object) {}

    const Json::Value &Get(const char *name) const { return object_[name]; }
    bool IsString(const char *name) const { return Get(name).isString(); }
    bool IsUInt(const char *name) const { return Get(name).isUInt(); }
    bool Has(const char *name) const { return !Get(name).isNull(); }

    uint32_t UInt(const char *name) const { return Get(name).asUInt(); }
    int32_t Int(const char *name) const { return Get(name).asInt(); }
    bool Bool(const char *name) const { return Get(name).asBool(); }
    // The member when it is an unsigned number, else `fallback`.
    uint32_t UIntOr(const char *name, uint32_t fallback) const
    {
        const Json::Value &v = Get(name);
        return v.isUInt() ? v.asUInt() : fallback;
    }

    // Copies a string member into `field` (terminated); absent, not a
    // string or too long leaves it empty.
    template <size_t N> void Text(const char *name, char (&field)[N]) { CopyText(name, field, N); }
    // False once a text was too long for its field.
    bool Fits() const { return fits_; }

  private:
    void CopyText(const char *name, char *field, size_t width);

    const Json::Value &object_;
    bool fits_ = true;
};

// Fills a record with zeros when made and wipes it when it goes.
template <typename T> class WipedRecord
{
  public:
    WipedRecord() { Wipe(); }
    ~WipedRecord() { Wipe(); }
    WipedRecord(const WipedRecord &) = delete;
    WipedRecord &operator=(const WipedRecord &) = delete;
    T *operator->() { return &record_; }
    T *get() { return &record_; }

  private:
    void Wipe();
    T record_;
};

void ServiceWipe(void *block, size_t size);

template <typename T> void WipedRecord<T>::Wipe()
{
    ServiceWipe(&record_, sizeof(record_));
}

// A secret member of a request: path from the root (up to three names),
// and what it becomes once the command has used it.
struct ServiceSecretMember {
    const char *path[3];
    enum Fill { kZero, kEmptyText } fill;
    bool always; // set even when the request does not carry it (its parents must be there)
};

// Overwrites the member: a string's bytes are zeroed in place first (jsoncpp
// would free them unwiped), then the member becomes 0 or "". A path through
// a member that is not an object is left alone. Never throws.
void ServiceRemoveSecret(Json::Value *root, const ServiceSecretMember &secret);
