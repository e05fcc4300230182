// PostgreSQL tests: to come.
