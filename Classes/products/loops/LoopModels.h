#pragma once
// The records of the image-loop screens: a frame (its time caption, its picture's path on the
// file server and the picture once fetched), a radar station and a cloud-image type.
#include "Json.h"
#include "NSObject.h"
#include "UIImage.h"

#include <optional>
#include <string>
#include <vector>

class YuntuModel : public NSObject {
public:
    const std::string& time() const { return m_time; }
    void setTime(const std::string& v) { m_time = v; }
    const std::string& url() const { return m_url; }
    void setUrl(const std::string& v) { m_url = v; }
    // The picture once fetched (null before). A loop holds many frames, so a frame whose
    // picture the image loader keeps on disk under `address` holds it only weakly while it is
    // shown and reads it back from the loader when it is asked for again; any other picture
    // is held here.
    Ref<UIImage> imageData() const;
    void setImageData(const Ref<UIImage>& v, const std::string& address = "");
    std::string description() const override { return "<YuntuModel " + m_time + ">"; }

private:
    std::string m_time, m_url;
    Ref<UIImage> m_imageData;
    mutable Weak<UIImage> m_shown;
    std::string m_address; // set while the picture is held weakly
};

// A radar frame: the same fields.
class LeidaModel : public YuntuModel {};

class StationModel : public NSObject {
public:
    const std::string& station_id() const { return m_id; }
    void setStation_id(const std::string& v) { m_id = v; }
    bool hasStation_id() const { return m_hasId; }
    void setHasStation_id(bool v) { m_hasId = v; }
    const std::string& station_name() const { return m_name; }
    void setStation_name(const std::string& v) { m_name = v; }
    std::string description() const override { return "<StationModel " + m_name + ">"; }

private:
    std::string m_id, m_name;
    bool m_hasId = false;
};

class JXYuntuTypeModel : public NSObject {
public:
    const std::string& typeID() const { return m_id; }
    void setTypeID(const std::string& v) { m_id = v; }
    const std::string& typeName() const { return m_name; }
    void setTypeName(const std::string& v) { m_name = v; }
    std::string description() const override { return "<JXYuntuTypeModel " + m_name + ">"; }

private:
    std::string m_id, m_name;
};

// Readers of the loop replies. Each gives nothing for a reply that is not an object with
// b.<name>.<key> a list of objects; numbers given for texts read as their text.
namespace LoopReplies {
// The entries of b.<name>.<key>.
std::optional<std::vector<Json>> entries(const Json& reply, const std::string& name, const std::string& key);
} // namespace LoopReplies
