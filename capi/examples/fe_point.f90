! A heat-conduction increment loop as an FE code runs it, and a user subroutine
! of the kind such codes call at every integration point, kept to the bone:
!
!   phase_point(point, increment, time, temperature, austenite, latent_rate)
!     keeps one run per integration point between increments. At a new
!     increment the run of the last accepted one is kept as it is (`accepted`);
!     every attempt of an increment feeds a copy of it (`trial`), so an
!     increment the FE code cuts back is tried again from where it started. It
!     returns the austenite fraction and the rate of latent heat (W/m^3, to be
!     subtracted from the heat balance).
!
! The main program heats two points at 10 K/s and 20 K/s to 950 degC in
! increments of 2 s, cutting every fifth increment back to two of 1 s, saves
! point 1 halfway into a restart buffer and carries on with the run loaded from
! it. It then checks that both points end on the bits of a run fed the accepted
! increments alone, and that the latent heat summed over the increments is the
! enthalpies times the fractions transformed. Run: fe_point INPUTFILE3.
module phase_points
  use morvane
  implicit none
  integer, parameter :: points = 2
  type(c_ptr) :: steel = c_null_ptr, network = c_null_ptr
  type(c_ptr) :: accepted(points) = c_null_ptr, trial(points) = c_null_ptr
  integer :: increment_of(points) = -1

contains

  subroutine stop_on(status, what)
    integer(c_int), intent(in) :: status
    character(len=*), intent(in) :: what
    if (status /= MORVANE_OK) then
      write(*, '(a, ": ", a)') what, morvane_last_error()
      error stop 1
    end if
  end subroutine

  subroutine phase_point(point, increment, time, temperature, austenite, latent_rate)
    integer, intent(in) :: point, increment
    real(c_double), intent(in) :: time, temperature
    real(c_double), intent(out) :: austenite, latent_rate
    type(morvane_state) :: state
    real(c_double) :: energy
    if (.not. c_associated(accepted(point))) then
      call stop_on(morvane_run_new(steel, network, 0, 0.0_c_double, accepted(point)), "run")
    end if
    if (increment /= increment_of(point)) then
      ! The last increment was accepted: its trial is the run to go on from.
      if (c_associated(trial(point))) then
        call morvane_run_free(accepted(point))
        accepted(point) = trial(point)
        trial(point) = c_null_ptr
      end if
      increment_of(point) = increment
    end if
    ! Every attempt of this increment starts from the accepted run.
    if (c_associated(trial(point))) call morvane_run_free(trial(point))
    call stop_on(morvane_run_copy(accepted(point), trial(point)), "copy")
    call stop_on(morvane_run_feed(trial(point), time, temperature, state), "feed")
    call stop_on(morvane_run_latent_heat(trial(point), 0.0_c_double, 0.0_c_double, 0.0_c_double, &
                                         latent_rate, energy), "latent heat")
    austenite = state%austenite
  end subroutine

end module phase_points

program fe_point
  use phase_points
  implicit none
  character(len=1024) :: steel_file
  real(c_double), parameter :: rate(points) = [10.0_c_double, 20.0_c_double]  ! K/s
  real(c_double), parameter :: end_time = 93.0_c_double                      ! s
  real(c_double) :: time, step, temperature, austenite(points), latent(points), heat(points), expected
  integer :: increment, p, cut
  integer(c_int8_t), allocatable :: restart(:)
  type(c_ptr) :: fresh
  type(morvane_state) :: s0, s, t
  logical :: ok

  if (command_argument_count() /= 1) then
    write(*, '(a)') "usage: fe_point INPUTFILE3"
    error stop 2
  end if
  call get_command_argument(1, steel_file)
  call stop_on(morvane_steel_from_file(steel_file, steel), "steel")
  call stop_on(morvane_network_default(network), "network")

  ! The FE code's increments: every fifth is tried at 2 s, cut back, and done
  ! at 1 s; the heat of the accepted attempts is summed.
  heat = 0
  time = 0
  increment = 0
  do while (time < end_time)
    increment = increment + 1
    do cut = 1, merge(2, 1, mod(increment, 5) == 0)
      step = merge(1.0_c_double, 2.0_c_double, cut == 2)
      do p = 1, points
        temperature = min(950.0_c_double, 20.0_c_double + rate(p) * (time + step))
        call phase_point(p, increment, time + step, temperature, austenite(p), latent(p))
      end do
    end do
    heat = heat + latent * step
    time = time + step
    if (increment == 20) then
      ! A restart: point 1's trial goes into a restart buffer and is carried on
      ! from the run loaded from it.
      call stop_on(morvane_run_save_bytes(trial(1), restart), "save")
      call morvane_run_free(trial(1))
      call stop_on(morvane_run_load_bytes(restart, steel, network, trial(1)), "load")
    end if
  end do

  ! The accepted increments fed again, without copies or restarts.
  ok = .true.
  do p = 1, points
    call stop_on(morvane_run_new(steel, network, 0, 0.0_c_double, fresh), "run")
    call stop_on(morvane_run_state(fresh, s0), "state")
    time = 0
    increment = 0
    do while (time < end_time)
      increment = increment + 1
      step = merge(1.0_c_double, 2.0_c_double, mod(increment, 5) == 0)
      temperature = min(950.0_c_double, 20.0_c_double + rate(p) * (time + step))
      call stop_on(morvane_run_feed(fresh, time + step, temperature, s), "feed")
      time = time + step
    end do
    call stop_on(morvane_run_state(trial(p), t), "state")
    write(*, '("point ", i0, ": ", f0.1, " s ", f0.1, " degC, austenite ", f0.6, ", its carbon ", f0.4, " wt.%")') &
        p, t%time, t%temperature, t%austenite, t%austenite_carbon
    if (transfer(s%austenite, 0_c_int64_t) /= transfer(t%austenite, 0_c_int64_t) .or. &
        transfer(s%pearlite, 0_c_int64_t) /= transfer(t%pearlite, 0_c_int64_t) .or. &
        transfer(s%ferrite, 0_c_int64_t) /= transfer(t%ferrite, 0_c_int64_t) .or. s%stage /= t%stage) then
      write(*, '("point ", i0, ": the run with cut-backs and a restart differs from the plain run")') p
      ok = .false.
    end if
    expected = MORVANE_DENSITY * (MORVANE_PEARLITE_ENTHALPY * (s0%pearlite - s%pearlite) + &
                                  MORVANE_FERRITE_ENTHALPY * (s0%ferrite - s%ferrite))
    write(*, '("point ", i0, ": latent heat taken up ", es12.5, " J/m^3 (enthalpies times fractions ", es12.5, ")")') &
        p, heat(p), expected
    if (abs(heat(p) - expected) > 1.0e-9_c_double * abs(expected)) ok = .false.
    call morvane_run_free(fresh)
  end do
  do p = 1, points
    call morvane_run_free(accepted(p))
    call morvane_run_free(trial(p))
  end do
  call morvane_steel_free(steel)
  call morvane_network_free(network)
  if (.not. ok) error stop 1
  write(*, '(a)') "cut-backs and a restart: the same bits as the uninterrupted runs"
end program fe_point
