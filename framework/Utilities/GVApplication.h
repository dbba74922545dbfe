#pragma once

#include "platform/ui/Application.h"

// The application class a program installs when it wants to know how long the user has been away: it stamps every
// event it dispatches. Main thread only.
class GVApplication : public pf::Application {
public:
    // Stamps lastEventDate with now, then dispatches the event as every application does.
    void sendEvent(const pf::Event&) override;

    // Seconds since 1 January 2001 of the last dispatched event; 0 before the first.
    double lastEventDate() const { return m_lastEventDate; }
    void setLastEventDate(double date) { m_lastEventDate = date; }

    pf::String className() const override { return "GVApplication"; }

private:
    double m_lastEventDate { 0 };
};
