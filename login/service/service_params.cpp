// service_params.cpp - member reading and secret removal for the commands.
#include "service_params.h"

#include <cstring>

#include "keso.h"

void ParamReader::CopyText(const char *name, char *field, size_t width)
{
    std::memset(field, 0, width);
    const Json::Value &v = Get(name);
    if (!v.isString()) {
        return;
    }
    const char *begin = nullptr;
    const char *end = nullptr;
    v.getString(&begin, &end);
    const size_t length = static_cast<size_t>(end - begin);
    if (length >= width) {
        fits_ = false;
        return;
    }
    std::memcpy(field, begin, length);
}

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
        if (!node->isObject() || !node->isMember(secret.path[i])) {
            return;
        }
        node = &(*node)[secret.path[i]];
    }
    const char *leaf = secret.path[depth - 1];
    if (!node->isObject() || (!secret.always && !node->isMember(leaf))) {
        return;
    }
    Json::Value &member = (*node)[leaf];
    if (member.isString()) {
        const char *begin = nullptr;
        const char *end = nullptr;
        member.getString(&begin, &end);
        // jsoncpp owns this copy of the text; clear it before it is released.
        KESO_SecureZero(const_cast<char *>(begin), static_cast<size_t>(end - begin));
    }
    member = (secret.fill == ServiceSecretMember::kZero) ? Json::Value(0) : Json::Value("");
}
