import { NavLink } from 'react-router';

// The dashboard's menu.
export function Sidebar() {
  return (
    <nav aria-label="Dashboard" data-testid="sidebar">
      <NavLink to="/dashboard">Tavelin</NavLink>
    </nav>
  );
}
