// An icon source for tests in place of the real decoder: solid pictures for
// the texts it was given, failures for all others, every call counted. It can
// be closed, so that decodes wait inside it until the test opens it again: a
// share that does not answer, made to order.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "common/owned.h"
#include "dock/icon_worker.h"

class TestIconSource {
public:
    TestIconSource() : state_(std::make_shared<State>()) {}

    // A solid picture (premultiplied bytes) for a text.
    void add(const std::wstring& text, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255) {
        std::lock_guard guard(state_->lock);
        state_->colours[text] = {b, g, r, a};
    }
    // Every decode waits until open.
    void close() {
        std::lock_guard guard(state_->lock);
        state_->holdAll = true;
        ResetEvent(state_->gate.get());
    }
    // Only the decodes of this text wait until open.
    void hold(const std::wstring& text) {
        std::lock_guard guard(state_->lock);
        state_->held.insert(text);
        ResetEvent(state_->gate.get());
    }
    void open() {
        std::lock_guard guard(state_->lock);
        state_->holdAll = false;
        state_->held.clear();
        SetEvent(state_->gate.get());
    }

    IconDecoder decoder() const {
        return [state = state_](IWICImagingFactory*, const std::wstring& text, uint32_t size) {
            bool held = false;
            {
                std::lock_guard guard(state->lock);
                ++state->calls[text];
                state->thread = GetCurrentThreadId();
                held = state->holdAll || state->held.count(text) != 0;
            }
            // A generous bound keeps a broken test from hanging the run.
            if (held) WaitForSingleObject(state->gate.get(), 60000);
            std::lock_guard guard(state->lock);
            ++state->finished;
            const auto known = state->colours.find(text);
            if (known == state->colours.end()) return std::optional<IconPixels>();
            IconPixels pixels{size, size, {}};
            for (uint32_t i = 0; i < size * size; ++i)
                pixels.bgra.insert(pixels.bgra.end(), known->second.begin(), known->second.end());
            return std::optional<IconPixels>(std::move(pixels));
        };
    }

    int calls(const std::wstring& text) const {
        std::lock_guard guard(state_->lock);
        const auto found = state_->calls.find(text);
        return found == state_->calls.end() ? 0 : found->second;
    }
    int finished() const {
        std::lock_guard guard(state_->lock);
        return state_->finished;
    }
    DWORD decodingThread() const {
        std::lock_guard guard(state_->lock);
        return state_->thread;
    }
    // Decoders handed out and not yet freed by their owners.
    long decodersAlive() const { return state_.use_count() - 1; }

private:
    struct State {
        OwnedHandle gate{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        mutable std::mutex lock;
        std::map<std::wstring, std::array<uint8_t, 4>> colours;
        std::map<std::wstring, int> calls;
        std::set<std::wstring> held;
        bool holdAll = false;
        int finished = 0;
        DWORD thread = 0;
    };
    std::shared_ptr<State> state_;
};
