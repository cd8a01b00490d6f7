// Helpers that bring a control's work to the UI thread.
//
// UiCall(f): runs f on the UI thread and returns its result; from a worker the
// worker waits (as SendMessage does on Windows); on the UI thread f runs at once.
// UiPost(f): for calls that return nothing: on the UI thread f runs at once;
// from a worker f is queued behind every earlier call of that worker (queued or
// waiting) and the worker goes on. f must capture by value what it needs; the
// object it calls must outlive the queue (windows are destroyed on the UI thread
// after the workers that use them have ended).
#pragma once
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/core/window.h"

template <class F>
auto UiCall(F&& f) -> decltype(f()) {
  using R = decltype(f());
  if (IsUiThread()) return f();
  if constexpr (std::is_void_v<R>) {
    RunOnUiThread([&] { f(); }, true);
  } else {
    std::optional<R> result;
    RunOnUiThread([&] { result.emplace(f()); }, true);
    return std::move(*result);
  }
}

template <class F>
void UiPost(F&& f) {
  if (IsUiThread()) {
    f();
    return;
  }
  RunOnUiThread(std::function<void()>(std::forward<F>(f)), false);
}
