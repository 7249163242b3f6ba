// service_params.cpp - member reading and secret removal for the commands.
#include "service_params.h"

#include <cstring>

#include "keso.h"

void ParamReader::CopyText(const char *name, char *field, size_t width)
{
    const Json::Value &v = Get(name);
    if (!v.isString()) {
        field[0] = '\0';
        return;
    }
    const char *begin = nullptr;
    const char *end = nullptr;
    v.getString(&begin, &end);
    const size_t length = static_cast<size_t>(end - begin);
    if (length >= width) {
        fits_ = false;
        field[0] = '\0';
        return;
    }
    std::memcpy(field, begin, length);
    field[length] = '\0';
}

namespace
{

// One lookup for a member of an object the caller may change.
Json::Value *Find(Json::Value *object, const char *name)
{
    return const_cast<Json::Value *>(object->find(name, name + std::strlen(name)));
}

} // namespace

void ServiceWipe(void *block, size_t size)
{
    KESO_SecureZero(block, size);
}

void ServiceRemoveSecret(Json::Value *root, const ServiceSecretMember &secret)
{
    Json::Value *node = root;
    size_t depth = 0;
    while (depth < 3 && secret.path[depth] != nullptr) {
        depth++;
    }
    // The objects on the way must be there; only the secret itself may be added.
    for (size_t i = 0; i + 1 < depth; i++) {
        Json::Value *next = node->isObject() ? Find(node, secret.path[i]) : nullptr;
        if (next == nullptr) {
            return;
        }
        node = next;
    }
    const char *leaf = secret.path[depth - 1];
    if (!node->isObject()) {
        return;
    }
    Json::Value *found = Find(node, leaf);
    if (found == nullptr && !secret.always) {
        return;
    }
    Json::Value &member = (found != nullptr) ? *found : (*node)[leaf];
    if (member.isString()) {
        const char *begin = nullptr;
        const char *end = nullptr;
        member.getString(&begin, &end);
        // jsoncpp owns this copy of the text; clear it before it is released.
        KESO_SecureZero(const_cast<char *>(begin), static_cast<size_t>(end - begin));
    }
    member = (secret.fill == ServiceSecretMember::kZero) ? Json::Value(0) : Json::Value("");
}
