#pragma once
// The image loops that choose their series with a drop-down list (radar stations, cloud-image
// types): a choices request first (flag 1), then the frames of the chosen one (flag 2). Every
// pick requests its frames again.
#include "DropDownList.h"
#include "ImageLoopVC.h"
#include "UILabel.h"

#include <string>
#include <vector>

class ChooserLoopVC : public ImageLoopVC, public DropDownListDelegate {
public:
    static constexpr int kFlagChoices = 1;
    static constexpr int kFlagFrames = 2;

    using ImageLoopVC::ImageLoopVC;

    void loadView() override;
    void viewDidLoad() override;
    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;
    void didSelectDropListItem_withIndex(DropDownList* list, int index) override;
    void aLoadConnectionDidFinishLoading_andTag(const Ref<UIImage>& image, int tag, unsigned generation) override;

    int chosenIndex() const { return _index; }
    const std::vector<Ref<YuntuModel>>& frames() const { return _frames; }
    bool downloaded() const { return downloadFinish; }
    const Ref<DropDownList>& dropList() const { return _dlist; }
    const Ref<UILabel>& titleLabel() const { return _titleLabel; }
    const Ref<UILabel>& titleLabelSub() const { return _titleLabelSub; }

protected:
    std::vector<Ref<YuntuModel>>& currentList() override { return _frames; }
    bool currentDownloaded() const override { return downloadFinish; }
    void setCurrentDownloaded(bool done) override { downloadFinish = done; }
    bool alignsNewestFrameRight() const override { return false; }

    // What the two screens differ in.
    virtual std::string screenTitle() const = 0;
    virtual std::string chooserTitle() const = 0;
    virtual CGRect chooserFrame() const = 0;
    virtual std::string choicesName() const = 0; // request name of the choices
    virtual std::string framesName() const = 0;  // request name of the frames
    virtual bool armsNetworkMessage() const = 0; // before the choices request
    virtual bool keepsChoice() const = 0;        // a new choices list keeps the chosen index when it can
    virtual bool isRadar() const = 0;
    // Reads the choices' entries; returns their shown names.
    virtual std::vector<std::string> takeChoices(const std::vector<Json>& entries) = 0;
    virtual std::size_t choiceCount() const = 0;
    virtual std::string choiceName(std::size_t i) const = 0;
    // The frames request's body beside "count".
    virtual void addChoice(Json& body, std::size_t i) const = 0;

    // The requests.
    void requestChoices(bool useCache);
    void requestFrames();
    Json envelope(const std::string& name, const Json& body) const;

    int _index = 0;
    std::vector<Ref<YuntuModel>> _frames;
    bool downloadFinish = false;
    Ref<DropDownList> _dlist;
    Ref<UILabel> _titleLabel, _titleLabelSub;
};
