/*
 * Hands the simulator's controller ids to an acquisition session it owns, at construction and
 * again on request.
 */
#include "DialogSession.h"

#include "ZRQVAcquisitionSession.h"

DialogSession::DialogSession(AppSimulatorSession& simulator)
    : m_simulator(simulator), m_session(std::make_unique<ZRQVAcquisitionSession>()) {
    listControllers();
}

// Defined here because unique_ptr needs the complete session type to delete it.
DialogSession::~DialogSession() = default;

void DialogSession::listControllers() {
    m_session->setListedControllers(m_simulator.controllerIds());
}

void DialogSession::pollLinks() {
    m_session->pollLinks();
}
