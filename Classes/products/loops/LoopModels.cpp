/*
 * Holds a frame's picture strongly or through the loader's disk cache, and unpacks the entry lists
 * of loop replies.
 */
#include "LoopModels.h"

#include "ImageLoader.h"

#include <filesystem>

Ref<UIImage> YuntuModel::imageData() const {
    if (m_imageData || m_address.empty()) return m_imageData;
    // While something else still holds the picture, it is reused without asking the loader.
    if (auto image = m_shown.lock()) return image;
    Ref<UIImage> image = ImageLoader::shared()->cachedImageForURL(m_address);
    m_shown = image;
    return image;
}

void YuntuModel::setImageData(const Ref<UIImage>& v, const std::string& address) {
    std::error_code ec;
    // Only a picture whose cache file exists now is let go, since imageData() could not get any
    // other back.
    const bool onDisk = v && !address.empty() &&
                        std::filesystem::is_regular_file(ImageLoader::shared()->cachePathForURL(address), ec);
    m_imageData = onDisk ? nullptr : v;
    m_shown = v;
    m_address = onDisk ? address : std::string();
}

namespace LoopReplies {

std::optional<std::vector<Json>> entries(const Json& reply, const std::string& name, const std::string& key) {
    const Json* b = jsonMember(reply, "b");
    const Json* payload = b && b->is_object() ? jsonMember(*b, name) : nullptr;
    const Json* list = payload && payload->is_object() ? jsonMember(*payload, key) : nullptr;
    if (!list || !list->is_array()) return std::nullopt;
    std::vector<Json> out;
    for (const Json& e : *list) {
        // One entry that is no object rejects the whole reply; an empty list gives an empty vector
        // instead.
        if (!e.is_object()) return std::nullopt;
        out.push_back(e);
    }
    return out;
}

} // namespace LoopReplies
