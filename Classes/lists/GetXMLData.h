#pragma once
// One asynchronous read of a packaged list ("provinceList" → provinceList.xml): the file is
// read and parsed on a thread of its own and the root is handed to the receiver on the main
// run loop, with the caller's flag. A missing or unreadable list delivers a null root.
//
//   make<GetXMLData>()->startRead_withObject_withFlag("cityList", self, 1);
//
// The caller need not keep the reader: it keeps itself alive until it has delivered.
#include "TreeNode.h"

#include <string>

class GetXMLDelegate {
public:
    virtual ~GetXMLDelegate() = default;
    // On the main thread, once per read; the receiver owns the root (null: no list).
    virtual void readFinish_withFlag(Ref<TreeNode> root, int flag) = 0;
};

class GetXMLData : public NSObject {
public:
    int m_flag = 0;
    Weak<GetXMLDelegate> delegate; // not owned: a receiver gone by delivery time hears nothing
    std::string m_saveStr;         // the list name

    // Returns at once; the receiver hears readFinish_withFlag later on the main run loop.
    void startRead_withObject_withFlag(const std::string& name, const Ref<GetXMLDelegate>& receiver, int flag);
    // The background part: finds, reads and parses the list into the result readFinish gets.
    void readData(const std::string& name);
    // Main thread: hands the root to the receiver.
    void readFinish(Ref<TreeNode> root);

    std::string description() const override { return "<GetXMLData " + m_saveStr + ">"; }

private:
    Ref<TreeNode> m_result; // written by the reading thread before it posts the delivery
};
