// The edit controller adapter between a VST3 host and the framework's controller:
// a restartComponent the controller makes inside a state call reaches the host
// only after the call has returned, and everything else goes straight through.

#include <gtest/gtest.h>

#include "processor/DeferringComponentHandler.h"
#include "processor/VST3ControllerAdapter.h"
#include "processor/VST3InterfaceId.h"
#include "support/MessagePump.h"

#include <string>
#include <thread>
#include <vector>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")

namespace
{
    using namespace Steinberg;

    // What a host's handler hears, in order; a flag tells whether the host was
    // inside one of its state calls at the time.
    struct HostHandler : public Vst::IComponentHandler
    {
        std::vector<std::string> calls;
        bool inStateCall = false;
        int references = 1;

        tresult PLUGIN_API queryInterface (const TUID, void** obj) override
        {
            *obj = nullptr;
            calls.push_back ("query");
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
        uint32 PLUGIN_API release() override { return (uint32) --references; }
        tresult PLUGIN_API beginEdit (Vst::ParamID id) override { return note ("begin " + std::to_string (id)); }
        tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue) override { return note ("perform " + std::to_string (id)); }
        tresult PLUGIN_API endEdit (Vst::ParamID id) override { return note ("end " + std::to_string (id)); }
        tresult PLUGIN_API restartComponent (int32 flags) override
        {
            return note (std::string (inStateCall ? "restart inside " : "restart ") + std::to_string (flags));
        }

        tresult note (const std::string& call)
        {
            calls.push_back (call);
            return kResultOk;
        }
    };

    // A controller that behaves as the framework's does: it tells its handler of
    // new values from inside setComponentState.
    struct Controller : public Vst::IEditController
    {
        Vst::IComponentHandler* handler = nullptr;
        HostHandler* host = nullptr; // to mark the host's state call
        std::vector<std::string> calls;
        int references = 1;

        tresult PLUGIN_API queryInterface (const TUID, void** obj) override
        {
            calls.push_back ("query");
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
        uint32 PLUGIN_API release() override { return (uint32) --references; }
        tresult PLUGIN_API initialize (FUnknown*) override { return note ("initialize"); }
        tresult PLUGIN_API terminate() override { return note ("terminate"); }
        tresult PLUGIN_API setComponentState (IBStream*) override
        {
            if (handler != nullptr)
                handler->restartComponent (Vst::kParamValuesChanged);
            return note ("setComponentState");
        }
        tresult PLUGIN_API setState (IBStream*) override
        {
            if (handler != nullptr)
                handler->restartComponent (Vst::kLatencyChanged);
            return note ("setState");
        }
        tresult PLUGIN_API getState (IBStream*) override { return note ("getState"); }
        int32 PLUGIN_API getParameterCount() override { return 28; }
        tresult PLUGIN_API getParameterInfo (int32, Vst::ParameterInfo&) override { return note ("getParameterInfo"); }
        tresult PLUGIN_API getParamStringByValue (Vst::ParamID, Vst::ParamValue, Vst::String128) override { return note ("getParamStringByValue"); }
        tresult PLUGIN_API getParamValueByString (Vst::ParamID, Vst::TChar*, Vst::ParamValue&) override { return note ("getParamValueByString"); }
        Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID, Vst::ParamValue v) override { return 10.0 * v; }
        Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID, Vst::ParamValue v) override { return v / 10.0; }
        Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID id) override { return 0.001 * id; }
        tresult PLUGIN_API setParamNormalized (Vst::ParamID, Vst::ParamValue) override { return note ("setParamNormalized"); }
        tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* h) override
        {
            handler = h;
            return note (h != nullptr ? "setComponentHandler" : "setComponentHandler null");
        }
        IPlugView* PLUGIN_API createView (FIDString) override
        {
            note ("createView");
            return nullptr;
        }

        tresult note (const std::string& call)
        {
            calls.push_back (call);
            return kResultOk;
        }
    };

    // The host's side of a state call: the flag is up while the call runs.
    template <typename Call>
    void asHostStateCall (HostHandler& host, Call&& call)
    {
        host.inStateCall = true;
        call();
        host.inStateCall = false;
    }
} // namespace

TEST (VST3ControllerAdapter, RestartsFromInsideAStateCallReachTheHostOnlyAfterItReturned)
{
    HostHandler host;
    Controller controller;
    auto* adapter = new orvane::VST3ControllerAdapter (controller);

    adapter->setComponentHandler (&host);
    ASSERT_NE (controller.handler, nullptr);
    EXPECT_NE (controller.handler, static_cast<Vst::IComponentHandler*> (&host)) << "the controller must talk to the deferring handler";

    asHostStateCall (host, [&] { EXPECT_EQ (adapter->setComponentState (nullptr), kResultOk); });
    asHostStateCall (host, [&] { EXPECT_EQ (adapter->setState (nullptr), kResultOk); });
    EXPECT_TRUE (host.calls.empty()) << host.calls.front();

    // Both arrive together, once, on the message thread.
    orvane::test::pumpMessages (50);
    ASSERT_EQ (host.calls.size(), 1u);
    EXPECT_EQ (host.calls[0], "restart " + std::to_string (Vst::kParamValuesChanged | Vst::kLatencyChanged));

    // Outside a state call, restarts and edits go straight through.
    host.calls.clear();
    controller.handler->restartComponent (Vst::kLatencyChanged);
    controller.handler->beginEdit (7);
    controller.handler->performEdit (7, 0.5);
    controller.handler->endEdit (7);
    EXPECT_EQ (host.calls, (std::vector<std::string> { "restart " + std::to_string (Vst::kLatencyChanged), "begin 7", "perform 7", "end 7" }));

    // Every other call reaches the controller unchanged.
    Vst::ParameterInfo info {};
    Vst::String128 text {};
    Vst::ParamValue value = 0.0;
    EXPECT_EQ (adapter->getParameterCount(), 28);
    EXPECT_DOUBLE_EQ (adapter->normalizedParamToPlain (1, 0.25), 2.5);
    EXPECT_DOUBLE_EQ (adapter->plainParamToNormalized (1, 2.5), 0.25);
    EXPECT_DOUBLE_EQ (adapter->getParamNormalized (250), 0.25);
    adapter->initialize (nullptr);
    adapter->getParameterInfo (0, info);
    adapter->getParamStringByValue (0, 0.5, text);
    adapter->getParamValueByString (0, text, value);
    adapter->setParamNormalized (0, 0.5);
    adapter->getState (nullptr);
    adapter->createView ("editor");
    EXPECT_EQ (controller.calls, (std::vector<std::string> { "setComponentHandler", "setComponentState", "setState", "initialize", "getParameterInfo",
                                                             "getParamStringByValue", "getParamValueByString", "setParamNormalized", "getState", "createView" }));

    // A host ends the controller: the handler goes, the controller is ended once,
    // and with the last release every reference is back.
    controller.calls.clear();
    adapter->setComponentHandler (nullptr);
    adapter->terminate();
    adapter->terminate();
    EXPECT_EQ (controller.calls, (std::vector<std::string> { "setComponentHandler null", "terminate" }));
    EXPECT_EQ (host.references, 1);
    adapter->release();
    EXPECT_EQ (controller.references, 1);
    EXPECT_EQ (controller.calls.size(), 2u) << "terminated again";
}

TEST (VST3ControllerAdapter, AnswersAsTheControllerAndLeavesTheRestToTheFrameworks)
{
    Controller controller;
    auto* adapter = new orvane::VST3ControllerAdapter (controller);
    void* obj = nullptr;

    for (const auto& id : { orvane::vst3::editControllerId, orvane::vst3::pluginBaseId, orvane::vst3::funknownId })
    {
        ASSERT_EQ (adapter->queryInterface (reinterpret_cast<const char*> (id.data()), &obj), kResultOk);
        EXPECT_EQ (obj, static_cast<Vst::IEditController*> (adapter));
        adapter->release();
    }

    // Anything else (connection point, unit info, ...) is the framework controller's.
    const orvane::vst3::InterfaceId other { 1, 2, 3 };
    adapter->queryInterface (reinterpret_cast<const char*> (other.data()), &obj);
    EXPECT_EQ (controller.calls, std::vector<std::string> { "query" });

    // A host that never ended it: the framework's controller is still ended, so it
    // lets go of the processor it listens to.
    adapter->release();
    EXPECT_EQ (controller.calls.back(), "terminate");
    EXPECT_EQ (controller.references, 1);
}

TEST (DeferringComponentHandler, AHeldRestartThatOutlivesTheHostsHandlerIsDropped)
{
    HostHandler host;
    auto* handler = new orvane::DeferringComponentHandler();
    handler->setHostHandler (&host);

    handler->holdRestarts();
    handler->restartComponent (Vst::kParamValuesChanged);
    handler->releaseRestarts();

    // The host lets go of its handler before the message thread runs.
    handler->setHostHandler (nullptr);
    handler->release();
    orvane::test::pumpMessages (50);

    EXPECT_TRUE (host.calls.empty());
    EXPECT_EQ (host.references, 1);
}

TEST (DeferringComponentHandler, ARestartFromAnotherThreadDuringAHoldIsSentOnceTheHoldEnds)
{
    // The framework's controller restarts from its own message thread, which on
    // Linux is not the host's.
    HostHandler host;
    auto* handler = new orvane::DeferringComponentHandler();
    handler->setHostHandler (&host);

    handler->holdRestarts();
    std::thread other ([handler] { handler->restartComponent (Vst::kLatencyChanged); });
    other.join();
    EXPECT_TRUE (host.calls.empty());
    handler->releaseRestarts();
    orvane::test::pumpMessages (50);

    EXPECT_EQ (host.calls, std::vector<std::string> { "restart " + std::to_string (Vst::kLatencyChanged) });
    handler->setHostHandler (nullptr);
    handler->release();
}

TEST (VST3ControllerAdapter, ANewHostHandlerReachesTheControllerAsANewHandlerAndItCanBeInitialisedAgain)
{
    HostHandler first, second;
    Controller controller;
    auto* adapter = new orvane::VST3ControllerAdapter (controller);

    adapter->setComponentHandler (&first);
    adapter->setComponentHandler (&second);
    adapter->initialize (nullptr);
    adapter->terminate();
    adapter->initialize (nullptr);
    EXPECT_EQ (controller.calls, (std::vector<std::string> { "setComponentHandler", "setComponentHandler null", "setComponentHandler",
                                                             "initialize", "terminate", "initialize" }));

    // The edits go to the host's current handler only.
    controller.handler->beginEdit (3);
    EXPECT_TRUE (first.calls.empty());
    EXPECT_EQ (second.calls, std::vector<std::string> { "begin 3" });
    EXPECT_EQ (first.references, 1);

    adapter->setComponentHandler (nullptr);
    adapter->release();
}
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
