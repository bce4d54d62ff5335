#include "lv2/HostDrivenMessages.h"

namespace orvane::lv2
{
    HostDrivenMessages::HostDrivenMessages()
    {
        thread->stop();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    HostDrivenMessages::~HostDrivenMessages()
    {
        thread->start();
    }

    void HostDrivenMessages::dispatchPending()
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        LV2MessageThread::dispatchWaiting();
    }
} // namespace orvane::lv2
