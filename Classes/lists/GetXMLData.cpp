#include "GetXMLData.h"

#include "NSPaths.h"
#include "NSThread.h"
#include "RunLoop.h"
#include "XMLParser.h"

void GetXMLData::startRead_withObject_withFlag(const std::string& name, const Ref<GetXMLDelegate>& receiver, int flag) {
    m_flag = flag;
    delegate = receiver;
    m_saveStr = name;
    // The thread keeps the reader alive and hands that reference on to the delivery, so the
    // reader goes as soon as its result has been delivered.
    NSThread::detachNewThreadWithBlock([self = selfRef<GetXMLData>(), name]() mutable {
        auto reader = std::move(self);
        reader->readData(name);
        RunLoop::main().post([reader = std::move(reader)]() mutable {
            auto r = std::move(reader);
            r->readFinish(std::move(r->m_result));
        });
    });
}

void GetXMLData::readData(const std::string& name) {
    Ref<TreeNode> root;
    std::string path = name.empty() ? std::string() : NSBundleResourcePath(name, "xml");
    if (!path.empty()) {
        if (auto bytes = readFileContents(path)) root = XMLParser::sharedInstance()->parseXMLFromData(*bytes);
    }
    m_result = std::move(root);
}

void GetXMLData::readFinish(Ref<TreeNode> root) {
    if (auto receiver = delegate.lock()) receiver->readFinish_withFlag(std::move(root), m_flag);
}
