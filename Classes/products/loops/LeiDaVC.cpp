/*
 * Keeps the radar stations of a list reply and adds the chosen one to the frame request, the
 * caption and the title.
 */
#include "LeiDaVC.h"

#include "ReplyFields.h"

std::vector<std::string> LeiDaVC::takeChoices(const std::vector<Json>& entries) {
    _stationArray.clear();
    std::vector<std::string> names;
    for (const Json& e : entries) {
        auto s = make<StationModel>();
        const auto id = ReplyFields::optionalText(e, "station_id");
        // Whether an id came is kept apart from its text, because addChoice could not otherwise
        // tell a missing id from an empty one.
        s->setHasStation_id(id.has_value());
        s->setStation_id(id.value_or(""));
        s->setStation_name(ReplyFields::optionalText(e, "station_name").value_or(""));
        names.push_back(s->station_name());
        _stationArray.push_back(s);
    }
    return names;
}

void LeiDaVC::addChoice(Json& body, std::size_t i) const {
    // A station without an id sends none.
    if (_stationArray[i]->hasStation_id()) body["station_id"] = _stationArray[i]->station_id();
}

void LeiDaVC::showFrameCaption(const Ref<YuntuModel>& frame) {
    _titleLabelSub->setText(frame->time());
    // With an index outside the list the title keeps its former text.
    if (_index >= 0 && std::size_t(_index) < _stationArray.size()) _titleLabel->setText(_stationArray[size_t(_index)]->station_name());
}

void LeiDaVC::refreshStation() {
    _pb->setCount(_leidaCount);
    // pause() stops the timer but leaves this flag alone, so it is cleared separately.
    _pb->setIsPlaying(false);
    _pb->pause();
    _pb->slider()->setEnabled(false);
    moveNSTimer();
    requestChoices(false);
}
