# The commands of the README.
.PHONY: run test deb windows windows-test
run:
	./scripts/run.sh
test:
	./scripts/test.sh
# dist/tovik_<version>_amd64.deb (the folder in /opt/tovik), checked with lintian.
# `scripts/deb.sh --install-check` also installs it, starts it once and purges it (CI).
deb:
	./scripts/deb.sh
# tovik.exe, dist/tovik-<version>-windows-x64.zip and .msi (the toolchain is cached outside the
# clone).
windows:
	./scripts/windows.sh
# The Windows build's tests under Wine.
windows-test:
	./scripts/windows.sh all test
