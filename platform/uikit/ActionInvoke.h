#pragma once
// Calls an action with its sender the way the action wants it: (target, sender) with the
// sender cast to the type the action names (UIButton*, UITapGestureRecognizer*, ...), or
// (target) alone. A sender of another type is passed as null.
#include <functional>
#include <type_traits>

namespace qy_detail {
template <class F> struct SenderArg { using type = void; };
template <class R, class C, class A> struct SenderArg<R (C::*)(A)> { using type = A; };
template <class R, class C, class A> struct SenderArg<R (C::*)(A) const> { using type = A; };
} // namespace qy_detail

template <class Sender, class T, class F> void invokeTargetAction(const F& action, T* target, Sender* sender) {
    if constexpr (std::is_invocable_v<const F&, T*, Sender*>) {
        std::invoke(action, target, sender);
    } else if constexpr (std::is_member_function_pointer_v<F> &&
                         std::is_pointer_v<typename qy_detail::SenderArg<F>::type>) {
        using A = typename qy_detail::SenderArg<F>::type;
        std::invoke(action, target, dynamic_cast<A>(sender));
    } else {
        std::invoke(action, target);
    }
}
