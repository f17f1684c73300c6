/*
 * Supplies ChooserLoopVC with what sets this loop apart: the request names, the texts, the
 * chooser's frame and the yes/no choices. takeChoices fills _yuntuTypes, and choiceCount,
 * choiceName and addChoice read that same vector by index, so an index has meaning only for the
 * last list taken.
 */
#pragma once
// The cloud-image loop of edition 202, "卫星云图": the cloud-image types in a drop-down list
// ("wxyt_type"), the frames of the chosen type ("wxyt_by_type").
#include "ChooserLoopVC.h"

class JXYuntuVC : public ChooserLoopVC {
public:
    JXYuntuVC() = default;

    int yuntuCount() const { return _yuntuCount; }
    void setYuntuCount(int n) { _yuntuCount = n; }
    void getYuntuTypes() { requestChoices(true); }
    void getYuntu() { requestFrames(); }
    const std::vector<Ref<JXYuntuTypeModel>>& types() const { return _yuntuTypes; }

    std::string description() const override { return "<JXYuntuVC>"; }

protected:
    int loopCount() const override { return _yuntuCount; }
    void showFrameCaption(const Ref<YuntuModel>& frame) override { _titleLabelSub->setText(frame->time()); }
    std::string screenTitle() const override { return "卫星云图"; }
    std::string chooserTitle() const override { return "选择云图类型"; }
    CGRect chooserFrame() const override { return CGRectMake(157, 10, 160, 30); }
    std::string choicesName() const override { return "wxyt_type"; }
    std::string framesName() const override { return "wxyt_by_type"; }
    bool armsNetworkMessage() const override { return false; }
    bool keepsChoice() const override { return false; }
    bool isRadar() const override { return false; }
    std::vector<std::string> takeChoices(const std::vector<Json>& entries) override;
    std::size_t choiceCount() const override { return _yuntuTypes.size(); }
    // Does no bounds check: i must be below choiceCount().
    std::string choiceName(std::size_t i) const override { return _yuntuTypes[i]->typeName(); }
    // The id is sent even when it is empty, which is what takeChoices stores for an entry without
    // a type_id.
    void addChoice(Json& body, std::size_t i) const override { body["type"] = _yuntuTypes[i]->typeID(); }

private:
    int _yuntuCount = 6;
    std::vector<Ref<JXYuntuTypeModel>> _yuntuTypes;
};
