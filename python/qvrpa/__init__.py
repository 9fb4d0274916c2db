"""qvrpa: the robot runtime's packages (qvworker commands, qvcore, the UI Automation layer)."""
