#pragma once
// A URL connection delegate that decides on redirects itself: a connection whose delegate
// derives from this reports a redirect response (3xx with its Location) like any other
// response instead of following it.
class NSURLConnectionFollowsNoRedirects {
public:
    virtual ~NSURLConnectionFollowsNoRedirects() = default;
};
