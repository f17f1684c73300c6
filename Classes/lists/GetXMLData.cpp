#include "GetXMLData.h"

#include "NSPaths.h"
#include "NSThread.h"
#include "RunLoop.h"
#include "XMLParser.h"

void GetXMLData::startRead_withObject_withFlag(const std::string& name, const Ref<GetXMLDelegate>& receiver, int flag) {
    m_flag = flag;
    delegate = receiver;
    m_saveStr = name;
    // The thread keeps the reader alive until its result has been delivered.
    auto self = selfRef<GetXMLData>();
    NSThread::detachNewThreadWithBlock([self, name] { self->readData(name); });
}

void GetXMLData::readData(const std::string& name) {
    Ref<TreeNode> root;
    std::string path = name.empty() ? std::string() : NSBundleResourcePath(name, "xml");
    if (!path.empty()) {
        if (auto bytes = readFileContents(path)) root = XMLParser::sharedInstance()->parseXMLFromData(*bytes);
    }
    auto self = selfRef<GetXMLData>();
    RunLoop::main().post([self, root] { self->readFinish(root); });
}

void GetXMLData::readFinish(Ref<TreeNode> root) {
    if (auto receiver = delegate.lock()) receiver->readFinish_withFlag(std::move(root), m_flag);
}
