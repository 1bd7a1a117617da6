#pragma once
// Shared by the request channel, IM wrapper and upload tests: a local service per test,
// wired to the IM library with short time-outs, and a thread-safe event record.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KLUdpConfig.h"
#include "foundation/RunLoop.h"
#include "imlink/ConfigApi.h"
#include "service/LocalService.h"
#include "support/TestSupport.h"

namespace vstest {

// Events in the order they happened, from any thread.
class EventLog {
public:
    void add(std::string event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::vector<std::string> all() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    size_t count(const std::string& event) const {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const auto& e : events_) n += e == event ? 1 : 0;
        return n;
    }
    size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

inline std::string threadTag() { return fnd::isMainThread() ? "main" : "other"; }

// A fresh local service per test; the IM library points at it with short time-outs.
class ServiceTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        service = std::make_unique<svc::LocalService>();
        ASSERT_TRUE(service->start());
        savedTuning_ = im::ConfigApi::tuning();
        auto tuning = savedTuning_;
        tuning.requestTimeout = 1.0;
        tuning.connectTimeout = 2.0;
        tuning.loginTimeout = 2.0;
        tuning.reconnectInitialDelay = 0.05;
        tuning.reconnectMaxDelay = 0.2;
        im::ConfigApi::setTuning(tuning);
        im::ConfigApi::setServiceUrl(service->imUrl());
        KLUdpConfig::configAppEnvironmentType(10, 0);
    }
    void TearDown() override {
        vs::TestCase::TearDown();
        service->stop();
        im::ConfigApi::setTuning(savedTuning_);
        im::ConfigApi::setUid(0);
        im::ConfigApi::setCookie("");
    }

    // Requests go out with a seeded user's session: the service answers only the sign-in
    // interfaces for a link that has not proven its uid.
    svc::User presentSession() {
        svc::User u = service->users().front();
        im::ConfigApi::setUid(u.uid);
        im::ConfigApi::setCookie("session_id=" + u.session);
        return u;
    }

    std::unique_ptr<svc::LocalService> service;

private:
    im::ConfigApi::Tuning savedTuning_;
};

}  // namespace vstest
