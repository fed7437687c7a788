@echo off
rem Varnel installer: unattended new install, for deployment systems (a Group Policy start-up
rem script, a configuration manager, an Intune Win32 app, a batch file run over the network).
rem
rem   install.cmd [/edition:insurer or prefecture] [/drive:X:] [/backup:auto, yes or no] [/log:PATH]
rem
rem Place: the folder deploy at the root of the install medium (scripts/medium.sh puts it there),
rem or the root itself, beside DOORMAN.EXE and Doorman.lst. It starts the medium's DOORMAN.EXE
rem with /quiet /new and the switches given, with the medium's root as the current folder, and
rem ends with Doorman's exit code: 0 installed, 2 wrong switches, 3 no Doorman.lst (or no
rem DOORMAN.EXE for this file), 4 a guarded program runs, 5 a step failed, 7 the remover failed,
rem 1 an internal error. Nothing is shown and nothing waits. Doorman writes its log to PATH,
rem by default to Doorman.log in the folder Varnel\Logs of ProgramData.
setlocal
set "medium_dir=%~dp0"
if not exist "%medium_dir%DOORMAN.EXE" set "medium_dir=%~dp0..\"
if not exist "%medium_dir%DOORMAN.EXE" goto no_doorman
rem pushd also reaches a medium on a share through a temporary drive letter.
pushd "%medium_dir%"
if not exist "DOORMAN.EXE" goto no_doorman
".\DOORMAN.EXE" /quiet /new %*
set "doorman_exit=%ERRORLEVEL%"
popd
exit /b %doorman_exit%

:no_doorman
echo install.cmd: no DOORMAN.EXE in %~dp0 or in the folder above it 1>&2
exit /b 3
