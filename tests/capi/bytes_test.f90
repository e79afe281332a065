! A run saved into bytes and loaded from a section of an array that is not one
! block (every second element of a larger one): the load reads the section's
! elements, not the memory after its first, and continues to the bits of the
! run that was not interrupted.
!   bytes_test INPUTFILE3
program bytes_test
  use, intrinsic :: iso_c_binding
  use morvane
  implicit none
  type(c_ptr) :: steel, network, run, loaded
  type(morvane_state) :: s, straight, restarted
  integer(c_int8_t), allocatable :: bytes(:), spread(:)
  character(len=4096) :: path
  integer :: n

  call get_command_argument(1, path)
  call check(morvane_steel_from_file(path, steel), "steel")
  call check(morvane_network_default(network), "network")
  call check(morvane_run_new(steel, network, 0, 0.0_c_double, run), "run")
  call check(morvane_run_feed(run, 0.0_c_double, 20.0_c_double, s), "feed")
  call check(morvane_run_feed(run, 70.0_c_double, 740.0_c_double, s), "feed")
  call check(morvane_run_save_bytes(run, bytes), "save")
  n = size(bytes)
  allocate(spread(2 * n))
  spread = -1_c_int8_t
  spread(1:2 * n:2) = bytes
  call check(morvane_run_load_bytes(spread(1:2 * n:2), steel, network, loaded), "load from a section")
  call check(morvane_run_feed(run, 80.0_c_double, 800.0_c_double, straight), "feed")
  call check(morvane_run_feed(loaded, 80.0_c_double, 800.0_c_double, restarted), "feed the loaded run")
  if (straight%austenite /= restarted%austenite .or. straight%pearlite /= restarted%pearlite) then
    print *, "the loaded run differs:", straight%austenite, restarted%austenite
    stop 1
  end if
  print *, "the run loaded from a section continues to the same bits"
  call morvane_run_free(loaded)
  call morvane_run_free(run)
  call morvane_network_free(network)
  call morvane_steel_free(steel)

contains

  subroutine check(status, what)
    integer(c_int), intent(in) :: status
    character(len=*), intent(in) :: what
    if (status /= MORVANE_OK) then
      print *, what, ": ", morvane_last_error()
      stop 1
    end if
  end subroutine

end program bytes_test
